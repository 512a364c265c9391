#include "Positions/PreTradeResult.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Positions/PlanForm.h"
#include "Positions/VerdictBanner.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

using StateCase = PreTradeCheck::State::Case;

constexpr double kTile = 24;
constexpr double kGlyphSize = 11.5;

/// The token's name on one line, shortened in the middle when the header is too narrow, so
/// that both ends of an address stay readable.
class MiddleElided : public QWidget {
 public:
  MiddleElided(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TextFit::paintsOwnText(this);
    connect(&Theme::shared(), &Theme::changed, this, [this] { updateGeometry(); });
  }
  QString shown() const {
    return QFontMetricsF(font()).elidedText(text_, Qt::ElideMiddle, width());
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), static_cast<int>(std::ceil(metrics.height()))};
  }
  QSize minimumSizeHint() const override {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u2026")))),
            static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::color(PaletteColor::ink));
    // Shortened on purpose: drawn whole in what room there is.
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shown());
  }

 private:
  QString text_;
};

/// The square ground of a line's glyph.
class GlyphTile : public QWidget {
 public:
  GlyphTile(PreTradeResult::Glyph glyph, PaletteColor fill, QWidget* parent)
      : QWidget(parent), glyph_(std::move(glyph)), fill_(fill) {
    setObjectName(QStringLiteral("glyphTile"));
    const int side = static_cast<int>(std::lround(zoomed(kTile)));
    setFixedSize(side, side);
    TextFit::paintsOwnText(this);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      const int next = static_cast<int>(std::lround(zoomed(kTile)));
      setFixedSize(next, next);
      update();
    });
  }
  PaletteColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(fill_));
    const double radius = width() * 0.28;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setPen(Theme::color(glyph_.tint));
    painter.setFont(Theme::ui(kGlyphSize, QFont::DemiBold));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, symbolGlyph(glyph_.symbol).value_or(QString()),
                  "PreTradeResult glyph", TextFit::Measure::ink);
  }

 private:
  PreTradeResult::Glyph glyph_;
  PaletteColor fill_;
};

}  // namespace

PreTradeResult::Glyph PreTradeResult::glyph(const PreTradeCheck::State& state) {
  switch (state.kind) {
    case StateCase::wait: return {"timer", PaletteColor::muted};
    case StateCase::ok: return {"checkmark", PaletteColor::gain};
    case StateCase::limit: return {"exclamationmark.triangle", PaletteColor::ink};
    case StateCase::no: return {"xmark", PaletteColor::loss};
    case StateCase::plan: return {"pin", PaletteColor::accent};
    case StateCase::unknown: return {"questionmark.circle", PaletteColor::muted};
  }
  return {};
}

PreTradeResult::PreTradeResult(PreTradeCheck check, Network network, std::string address, std::function<void()> clear,
                               std::optional<AssetID> asset, std::function<void(const TradePlan&)> keep,
                               std::function<void()> onPlan, QWidget* parent)
    : QWidget(parent),
      check_(std::move(check)),
      network_(std::move(network)),
      address_(std::move(address)),
      clear_(std::move(clear)),
      asset_(std::move(asset)),
      keep_(std::move(keep)),
      onPlan_(std::move(onPlan)) {
  setObjectName(QStringLiteral("preTradeResult"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // 1.
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(10);

  // 2. Header: token, network chip, room, close button.
  auto* header = new QHBoxLayout;
  header->setSpacing(7);
  auto* token = new MiddleElided(qtext(check_.token), this);
  token->setObjectName(QStringLiteral("resultToken"));
  token->setFont(Theme::ui(15, QFont::Bold));
  header->addWidget(token, 0, Qt::AlignVCenter);
  auto* chip = new FilledBox(PaletteColor::surface, 5, this);
  chip->setObjectName(QStringLiteral("networkChip"));
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(6, 2, 6, 2);
  chipRow->addWidget(new ThemedLabel(qtext(network_.name()), 11.5, QFont::Normal, PaletteColor::body, chip));
  chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header->addWidget(chip, 0, Qt::AlignVCenter);
  header->addStretch(1);
  header->addSpacing(6);
  const QString remove = qtext(L10n("Remove the result"));
  auto* close = new IconButton(symbolGlyph("xmark").value_or(QString()), remove, 24, 11, this);
  close->setObjectName(QStringLiteral("removeResult"));
  close->setCursor(Qt::PointingHandCursor);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (clear_) clear_();
  });
  close_ = close;
  header->addWidget(close, 0, Qt::AlignVCenter);
  stack->addLayout(header);

  // 3.
  banner_ = new VerdictBanner(check_, true, this);
  stack->addWidget(banner_);

  // 4. One row per line.
  lines_ = new QWidget(this);
  lines_->setObjectName(QStringLiteral("resultLines"));
  auto* rows = new QVBoxLayout(lines_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  for (const auto& line : check_.lines) {
    auto* row = new QWidget(lines_);
    row->setObjectName(QStringLiteral("resultLine"));
    row->setProperty("lineID", QString::fromStdString(line.id()));
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(9);
    const PaletteColor fill = line.state.kind == StateCase::no ? PaletteColor::lossSoft : PaletteColor::surface;
    across->addWidget(new GlyphTile(glyph(line.state), fill, row), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(2);
    auto* name = new WrappedText(qtext(line.rule.name), 11.5, QFont::Normal, PaletteColor::muted, row);
    name->setObjectName(QStringLiteral("lineRule"));
    words->addWidget(name);
    auto* text = new WrappedText(qtext(Display::prose(line.text)), 12.5, QFont::Normal, PaletteColor::ink, row);
    text->setObjectName(QStringLiteral("lineText"));
    words->addWidget(text);
    if (auto bar = MeasureBar::make(line, PaletteColor::surface, row)) {
      words->addSpacing(3);
      words->addWidget(bar.release());
    }
    across->addLayout(words, 1);
    row->setAccessibleName(name->text() + QStringLiteral(": ") + text->text());
    rows->addWidget(row);
  }
  stack->addWidget(lines_);

  // 5.
  auto* disclaimer = new WrappedText(
      qtext(L10n("This only reflects what your rules say about the token, not financial advice.")), 11.5, QFont::Normal,
      PaletteColor::muted, this);
  disclaimer->setObjectName(QStringLiteral("disclaimer"));
  stack->addWidget(disclaimer);

  // 6.
  planBox_ = new QVBoxLayout;
  planBox_->setContentsMargins(0, 0, 0, 0);
  stack->addLayout(planBox_);
  // Room beyond what the rows ask for (a holder that sized the view for narrower text) goes
  // below them, never between a rule's name and its line.
  stack->addStretch(1);
  showPlanSection();
  connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
}

PreTradeResult::PlanState PreTradeResult::planState() const {
  if (!keep_ || !asset_) return PlanState::unavailable;
  if (kept_) return PlanState::kept;
  return planning_ ? PlanState::form : PlanState::offer;
}

std::vector<QWidget*> PreTradeResult::lineRows() const {
  std::vector<QWidget*> out;
  for (auto* child : lines_->findChildren<QWidget*>(QStringLiteral("resultLine"), Qt::FindDirectChildrenOnly))
    out.push_back(child);
  return out;
}

void PreTradeResult::openPlan() {
  planning_ = true;
  showPlanSection();
  if (onPlan_) onPlan_();
}

void PreTradeResult::showPlanSection() {
  if (planSection_) {
    planBox_->removeWidget(planSection_);
    planSection_->hide();
    planSection_->deleteLater();
  }
  planSection_ = nullptr;
  planButton_ = nullptr;
  form_ = nullptr;
  switch (planState()) {
    case PlanState::unavailable:
      return;
    case PlanState::kept: {
      auto* label = new QWidget(this);
      label->setObjectName(QStringLiteral("planKept"));
      auto* row = new QHBoxLayout(label);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      row->addWidget(new ThemedLabel(symbolGlyph("checkmark").value_or(QString()), 12, QFont::Normal, PaletteColor::ink,
                                     label),
                     0, Qt::AlignTop);
      auto* words = new WrappedText(qtext(L10n("Vornacle saves your plan and checks the trade against it.")), 12,
                                    QFont::Normal, PaletteColor::ink, label);
      row->addWidget(words, 1);
      planSection_ = label;
      break;
    }
    case PlanState::form: {
      // The kept plan goes to the caller first; then the confirmation takes the form's place.
      form_ = new PlanForm(*asset_, check_.token, [this](const TradePlan& plan) {
        if (keep_) keep_(plan);
        kept_ = true;
        showPlanSection();
      }, this);
      planSection_ = form_;
      break;
    }
    case PlanState::offer: {
      planButton_ = new AppButton(symbolGlyph("note.text").value_or(QString()) + QStringLiteral(" ") +
                                      qtext(L10n("Keep a Plan\u2026")),
                                  ButtonKind::edged, ControlSize::small, this);
      planButton_->setObjectName(QStringLiteral("keepAPlan"));
      connect(planButton_, &QAbstractButton::clicked, this, [this] { openPlan(); });
      auto* holder = new QWidget(this);
      auto* row = new QHBoxLayout(holder);
      row->setContentsMargins(0, 0, 0, 0);
      row->addWidget(planButton_, 0, Qt::AlignLeft);
      row->addStretch(1);
      planSection_ = holder;
      break;
    }
  }
  planBox_->addWidget(planSection_);
}

void PreTradeResult::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Theme::color(PaletteColor::well));
  painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

// ---- BoundedScroll ------------------------------------------------------------------------

BoundedScroll::BoundedScroll(double limit, QWidget* content, QWidget* parent) : QScrollArea(parent), limit_(limit) {
  setObjectName(QStringLiteral("boundedScroll"));
  setFrameShape(QFrame::NoFrame);
  // The content is sized here, to the box's width and the height that width gives it: a
  // resizable content would be squeezed into the box instead of scrolling.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  viewport()->setAutoFillBackground(false);
  setWidget(content);
  content->installEventFilter(this);
  setFixedHeight(0);
}

QSize BoundedScroll::sizeHint() const {
  return {QScrollArea::sizeHint().width(), static_cast<int>(std::lround(std::min(limit_, height_)))};
}

QSize BoundedScroll::minimumSizeHint() const { return {0, static_cast<int>(std::lround(std::min(limit_, height_)))}; }

bool BoundedScroll::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) measure();
  return QScrollArea::eventFilter(watched, event);
}

void BoundedScroll::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  measure();
}

void BoundedScroll::measure() {
  QWidget* content = widget();
  if (!content) return;
  // The content's height at the width the box gives it.
  const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
  const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  const int measured = std::clamp(wanted, content->minimumHeight(), content->maximumHeight());
  if (content->size() != QSize(width, measured)) content->resize(width, measured);
  if (measured == height_) return;
  height_ = measured;
  const int frame = static_cast<int>(std::lround(std::min(limit_, height_)));
  if (height() != frame) setFixedHeight(frame);
  updateGeometry();
}

}  // namespace qx::app
