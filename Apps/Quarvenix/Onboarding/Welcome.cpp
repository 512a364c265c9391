/*
 * Lays out the welcome page: a start column with the address field, an example report beside it
 * and a footer of promises. An EntryRunner gives access to the WalletEntry behind the field, and
 * its changed signal runs refresh(), which rewrites the hint and switches Start on or off. Start
 * and the field both lead to review(), which passes a finished Wallet to the `add` callback; the
 * sample button has a callback of its own. The view's constructor knows no model, and over() is
 * where the callbacks are tied to the models. Resizing decides whether the example is shown.
 */
#include "Onboarding/Welcome.h"

#include <QApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Charts/GapFigures.h"
#include "DataSources/DataSources.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/AddWalletSheet.h"
#include "Records/Trust.h"
#include "Sample/Sample.h"
#include "SavedState/SavedState.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {

namespace {

// Wrapping lets long or translated text take more lines rather than push the page wider than the
// window, where no horizontal scroll bar would reach it.
ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, weight, tint, parent);
  label->setWordWrap(true);
  return label;
}

/// A rounded tile with a symbol in the middle: the promises' and the example rule's.
class SymbolTile : public QWidget {
 public:
  // Stores palette names rather than colours and looks the colours up at each paint, so a repaint
  // after a theme change picks up the new ones.
  SymbolTile(QString glyph, PaletteColor ink, PaletteColor fill, bool border, double symbolSize, QWidget* parent)
      : QWidget(parent), glyph_(std::move(glyph)), ink_(ink), fill_(fill), border_(border), symbolSize_(symbolSize) {
    const int side = static_cast<int>(zoomed(32));
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Theme::color(fill_));
    if (border_)
      painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    else
      painter.setPen(Qt::NoPen);
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp and is
    // not clipped at the edge. A tile 32 wide is outlined from 0.5 to 31.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.setPen(Theme::color(ink_));
    painter.setFont(Theme::ui(symbolSize_, QFont::DemiBold));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, glyph_, "Welcome symbol tile", TextFit::Measure::ink);
  }

 private:
  QString glyph_;
  PaletteColor ink_;
  PaletteColor fill_;
  bool border_;
  double symbolSize_;
};

/// The "Follow" pill of the example rule.
class FollowPill : public QLabel {
 public:
  // A picture of a button: a plain label with no click handling.
  explicit FollowPill(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(symbolText("pin") + " " + qtext(L10n("Follow")));
    setFont(Theme::ui(12, QFont::DemiBold));
    setContentsMargins(10, 0, 10, 0);
    setFixedHeight(static_cast<int>(zoomed(26)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Theme::color(PaletteColor::onAccent));
    setPalette(palette);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The ground goes down before the base class draws the text; the other way round it would
    // cover the text.
    fillRounded(this, QRectF(rect()), PaletteColor::accent, 7);
    QLabel::paintEvent(event);
  }
};

/// The example rule's row on its well-coloured ground.
class RuleRow : public QWidget {
 public:
  explicit RuleRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new RuleTile(this));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* name = new ThemedLabel(qtext(L10n("A stop-loss based on your losses")), 13, QFont::DemiBold, PaletteColor::ink, this);
    name->setWordWrap(true);
    column->addWidget(name);
    auto* trust = new QHBoxLayout;
    trust->setSpacing(6);
    trust->addWidget(new TrustMeter(Trust::Grade::solid, false, this));
    // Starts with the tray wording. WelcomePreview::setTray() later finds this label by its object
    // name and replaces the text, so the name must stay the same in both places.
    auto* where = new ThemedLabel(qtext(WelcomePreview::whereShown(true)), 11.5, QFont::Normal, PaletteColor::muted, this);
    where->setObjectName(QStringLiteral("welcomeWhere"));
    trust->addWidget(where);
    trust->addStretch(1);
    column->addLayout(trust);
    // The stretch gives the text column all the spare width, which keeps the pill at the right
    // edge.
    row->addLayout(column, 1);
    row->addSpacing(6);
    row->addWidget(new FollowPill(this));
  }

 protected:
  void paintEvent(QPaintEvent*) override { fillRounded(this, QRectF(rect()), PaletteColor::well, 12); }
};

}  // namespace

// ---- Preview -----------------------------------------------------------------------------------

RuleTile::RuleTile(QWidget* parent) : QWidget(parent) {
  const int side = static_cast<int>(zoomed(32));
  setFixedSize(side, side);
}

// A plain QWidget without a layout has no valid size hint, so the fixed size set in the
// constructor is reported.
QSize RuleTile::sizeHint() const { return size(); }

void RuleTile::paintEvent(QPaintEvent*) {
  fillRounded(this, QRectF(rect()), PaletteColor::accentSoft, 9);
  QPainter painter(this);
  painter.setPen(Theme::color(PaletteColor::accent));
  painter.setFont(Theme::ui(14, QFont::DemiBold));
  TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, symbolText("pin"), "RuleTile", TextFit::Measure::ink);
}

WelcomePreview::WelcomePreview(QWidget* parent) : QWidget(parent) {
  setObjectName("welcomePreview");
  auto* column = new QVBoxLayout(this);
  // The card is painted inside the shadow's margins, so these are added to its 22 points of
  // padding. With a shadow of 10 on the left, the content starts 32 from the widget's edge and 22
  // from the card's.
  const QMargins shadow = Panel::shadowMargins();
  column->setContentsMargins(22 + shadow.left(), 22 + shadow.top(), 22 + shadow.right(), 22 + shadow.bottom());
  column->setSpacing(0);
  auto* eyebrow = new QHBoxLayout;
  eyebrow->addWidget(new ThemedLabel(qtext(L10n("What you get")), 11.5, QFont::DemiBold, PaletteColor::muted, this));
  eyebrow->addStretch(1);
  // Translator: Over a picture of a report made from example data
  eyebrow->addWidget(new ThemedLabel(qtext(L10n("Example")), 11.5, QFont::Normal, PaletteColor::muted, this));
  column->addLayout(eyebrow);
  column->addSpacing(14);
  column->addWidget(new ThemedLabel(qtext(L10n("Your rules keep")), 12.5, QFont::DemiBold, PaletteColor::accentInk, this));
  // The example's figures must agree: 1652 with the rules less −1987 as traded makes 3639. The bar
  // and its accessible name below repeat the two amounts, so a change to one number means changing
  // the others too.
  auto* kept = new ThemedLabel(qtext(Display::usd(3639, true)), 40, QFont::Bold, PaletteColor::accent, this);
  kept->setObjectName("keptAmount");
  QFont keptFont = kept->font();
  keptFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.2);
  kept->setFont(keptFont);
  column->addWidget(kept);
  column->addSpacing(14);
  auto* gap = new GapBar(-1987, 1652, GapBar::Labels{L10n("As you traded"), L10n("With your rules")}, true, this);
  gap->setAccessibleName(qtext(L10n("Example. As you traded, \u2212$1,987. With your rules, +$1,652.")));
  column->addWidget(gap);
  column->addSpacing(18);
  column->addWidget(new RuleRow(this));
}

// Each wording is a whole phrase for the translator, who can then order its parts freely. With the
// grade put in, it reads "<grade> · in your tray".
std::string WelcomePreview::whereShown(bool tray) {
  const std::string grade = Trust::name(Trust::Grade::solid);
  // Translator: A rule's trust, then where it shows once followed
  if (tray) return L10n("%@ \u00b7 in your tray", {grade});
  // Translator: A rule's trust, then where it shows once followed, on a desktop with no tray
  return L10n("%@ \u00b7 in your toolbar", {grade});
}

void WelcomePreview::setTray(bool tray) {
  // Does nothing when no label has that name, so a mismatch shows up as wording that never
  // changes, not as an error.
  if (auto* where = findChild<QLabel*>(QStringLiteral("welcomeWhere"))) where->setText(qtext(whereShown(tray)));
}

void WelcomePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QMargins shadow = Panel::shadowMargins();
  // The card is the widget less its shadow margins, which leaves the shadow room inside the
  // widget. The constructor's layout margins rely on the same values.
  const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadow));
  paintPanelBackground(painter, card, 18, false);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
  painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

// ---- Welcome -----------------------------------------------------------------------------------

void WelcomeView::useSample(WalletsModel& walletsModel) { walletsModel.useSample(); }

std::string WelcomeView::hint(const WalletEntry& entry) {
  // A problem comes before the other texts, since the entry cannot go on until it is dealt with.
  if (auto problem = entry.problem()) return *problem;
  const auto selected = entry.selected();
  const auto locked = entry.locked();
  // Needs both groups: with two networks selected and three locked, the text names the two and
  // says a key is required for 3 more. When either group is empty the general line below is used,
  // so a fully locked address gets that line as well.
  if (!selected.empty() && !locked.empty()) {
    std::vector<std::string> names;
    for (const auto& network : selected) names.push_back(network.name());
    // Translator: A list of networks, then a number of other networks
    return L10n("Vornacle reads %@. An Etherscan key is required for %lld more (add it in Settings).",
                {Fmt::conjunction(names), static_cast<long long>(locked.size())});
  }
  return L10n("Public address only. Vornacle never asks for a private key or seed phrase.");
}

// The limit grows with the text size: at a scale of 1.25 it is 1225, so a width of 1224 is narrow
// and 1225 is wide. The limit itself counts as wide.
bool WelcomeView::wide(double width, double scale) {
  const double threshold = scale == 1.0 ? 980 : std::round(980 * scale);
  return width >= threshold;
}

WelcomeView::WelcomeView(std::function<void(const Wallet&)> add, std::function<void()> trySample,
                         std::shared_ptr<WalletEntry> entry, QWidget* parent)
    : QWidget(parent), add_(std::move(add)), trySample_(std::move(trySample)) {
  setObjectName("welcome");
  runner_ = new EntryRunner(std::move(entry), this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  // Named for a screen reader: it takes the focus to scroll the welcome with the keys.
  scroll_->setAccessibleName(qtext(L10n("Welcome")));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // With no sideways scrolling the content has to fit the width, which is why applyWidth() hides
  // the preview on a narrow page.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  // The start column.
  startColumn_ = new QWidget;
  // The column's widget is made without a parent; layOut() puts it into the page, which then owns
  // it.
  auto* start = new QVBoxLayout(startColumn_);
  start->setContentsMargins(0, 0, 0, 0);
  start->setSpacing(0);
  auto* brand = new QHBoxLayout;
  brand->setSpacing(10);
  // The program's icon before its name when it has one; without, the name starts the column
  // rather than after an empty square.
  if (const QIcon appIcon = QApplication::windowIcon(); !appIcon.isNull()) {
    auto* icon = new QLabel(startColumn_);
    const int iconSide = static_cast<int>(zoomed(40));
    icon->setPixmap(appIcon.pixmap(iconSide, iconSide));
    icon->setFixedSize(iconSide, iconSide);
    brand->addWidget(icon);
  }
  brand->addWidget(new ThemedLabel(QStringLiteral("Vornacle"), 15, QFont::Bold, PaletteColor::ink, startColumn_));
  brand->addStretch(1);
  start->addLayout(brand);
  start->addSpacing(26);
  // The no-break space ties the last two words together, so "rules." never stands alone on the
  // last line.
  auto* headline = wrapped(L10n("Your trades already wrote your\u00a0rules."), 52, QFont::Black, PaletteColor::ink, startColumn_);
  QFont headFont = headline->font();
  headFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.8);
  headline->setFont(headFont);
  headline->setMaximumWidth(static_cast<int>(zoomed(560)));
  markAsHeading(headline);
  start->addWidget(headline);
  start->addSpacing(16);
  auto* lead = wrapped(L10n("Paste a wallet address. See what each habit costs, and what rules from your own trades keep."), 16,
                       QFont::Normal, PaletteColor::body, startColumn_);
  lead->setMaximumWidth(static_cast<int>(zoomed(470)));
  start->addWidget(lead);
  start->addSpacing(30);
  start->addWidget(new ThemedLabel(qtext(L10n("Wallet address")), 12, QFont::DemiBold, PaletteColor::ink, startColumn_));
  start->addSpacing(6);
  // Made before the field because the field's constructor takes it. It is handed over there and is
  // not added to this column.
  start_ = new AppButton(qtext(L10n("Start")), ButtonKind::ink, shifted(ControlSize::large, zoomStep()));
  start_->setObjectName("start");
  connect(start_, &QAbstractButton::clicked, this, &WelcomeView::review);
  // The field's callback takes the same way as a click on Start. It may come while Start is
  // disabled, so review() checks the entry again.
  field_ = new AddressField(*runner_, 50, L10n("0x\u2026, a Solana address, name.eth or name.sol"), std::string("wallet.bifold"),
                            [this] { review(); }, start_, startColumn_);
  start->addWidget(field_);
  start->addSpacing(10);
  // Left empty here; the refresh() at the end of the constructor writes the first hint.
  hint_ = wrapped({}, 12, QFont::Normal, PaletteColor::muted, startColumn_);
  hint_->setObjectName("welcomeHint");
  start->addWidget(hint_);
  start->addSpacing(22);
  auto* sampleRow = new QHBoxLayout;
  sampleRow->setSpacing(10);
  sample_ = new AppButton(symbolText("person") + " " + qtext(L10n("Use the Sample Trader")), ButtonKind::edged,
                          ControlSize::regular, startColumn_);
  sample_->setObjectName("useSample");
  sample_->setToolTip(plainToolTip(L10n("Sample data. Vornacle isn't sending or receiving anything.")));
  connect(sample_, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a view made without this callback has a sample
    // button that does nothing.
    if (trySample_) trySample_();
  });
  sampleRow->addWidget(sample_);
  // Translator: Next to Use the Sample Trader
  sampleRow->addWidget(new ThemedLabel(qtext(L10n("Sample data, offline")), 12, QFont::Normal, PaletteColor::muted, startColumn_));
  sampleRow->addStretch(1);
  start->addLayout(sampleRow);

  preview_ = new WelcomePreview;
  // The shadow's margins are added so that the visible card is 440 wide at normal text size, not
  // the card and its shadow together.
  preview_->setFixedWidth(static_cast<int>(zoomed(440)) + Panel::shadowMargins().left() + Panel::shadowMargins().right());

  connect(runner_, &EntryRunner::changed, this, &WelcomeView::refresh);
  // Needs the start column and the preview, so it comes after both are made; refresh() in turn
  // needs the hint and the button.
  layOut();
  refresh();
}

WelcomeView* WelcomeView::over(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* parent) {
  // The callbacks hold both models by reference, so the models must outlive the view.
  auto* view = new WelcomeView([&walletsModel](const Wallet& wallet) { walletsModel.add(wallet); },
                               [&walletsModel] { useSample(walletsModel); }, newEntry(settingsModel), parent);
  // A followed rule shows in the tray where the desktop has one, else in the window's toolbar.
  const auto place = [view, &settingsModel] { view->preview_->setTray(*settingsModel.hasTray); };
  // Sets the wording for the present state; the subscription repeats it when the tray comes or
  // goes. The subscription is stored in the view, whose pointer the callback uses.
  place();
  view->trayWatch_ = settingsModel.hasTray.subscribe(place);
  return view;
}

// isHidden() tells whether the preview itself was hidden, so the answer holds even before the
// window is on screen, when isVisible() would still be false.
bool WelcomeView::previewShown() const { return preview_ && preview_->parent() && !preview_->isHidden(); }

// The box is returned without a parent; layOut() adds it to the page, which takes it over.
QWidget* WelcomeView::footer() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* hairline = new QFrame(box);
  hairline->setFixedHeight(1);
  fillGround(hairline, PaletteColor::hairline);
  column->addWidget(hairline);
  column->addSpacing(24);
  auto* promises = new QHBoxLayout;
  promises->setSpacing(24);
  struct Promise {
    const char* symbol;
    std::string title, text, help;
  };
  const std::vector<Promise> list{
      {"eye.slash", L10n("Watch-only"), L10n("Reads public data only. Never asks for keys."),
       L10n("Vornacle only needs public addresses, never private keys, seed phrases, or signatures. It can't move funds.")},
      {"lock", L10n("Stays on this computer"), L10n("Your rules, notes and tags stay here."),
       L10n("No account needed. Vornacle doesn't track you. Your addresses are only sent to the chain data APIs used to read them.")},
      {"bolt", L10n("No data entry"), L10n("You don't enter trades manually."),
       L10n("Vornacle reads Ethereum, Base, Arbitrum, Optimism, Polygon, BNB Chain, Avalanche, and Solana directly on-chain.")},
  };
  for (const auto& promise : list) {
    auto* item = new QWidget(box);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Aligned to the top, so the symbol stays level with the title when the text beside it wraps
    // onto more lines.
    row->addWidget(new SymbolTile(symbolText(promise.symbol), PaletteColor::body, PaletteColor::surface, true, 14, item), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new ThemedLabel(qtext(promise.title), 13, QFont::DemiBold, PaletteColor::ink, item));
    texts->addWidget(wrapped(promise.text, 12, QFont::Normal, PaletteColor::muted, item));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    item->setToolTip(plainToolTip(promise.help));
    // Joins the two texts for a screen reader, as in "Watch-only. Reads public data only. Never
    // asks for keys."
    item->setAccessibleName(qtext(promise.title + ". " + promise.text));
    // Equal stretch gives the promises columns of like width, however long their texts are.
    promises->addWidget(item, 1, Qt::AlignTop);
  }
  column->addLayout(promises);
  column->addSpacing(18);
  column->addWidget(wrapped(L10n("Vornacle only analyzes your past trades. This isn't financial advice. Replay results are "
                                 "estimates; actual results can be lower."),
                            12, QFont::Normal, PaletteColor::muted, box));
  return box;
}

void WelcomeView::layOut() {
  auto* page = new QWidget;
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addStretch(1);
  auto* block = new QWidget(page);
  // Together with the stretches of 1, 100 and 1 this centres the block: it takes nearly all the
  // width up to the maximum, and beyond that the sides share what is left.
  block->setMaximumWidth(static_cast<int>(zoomed(1180)));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(64, 110, 64, 56);
  column->setSpacing(64);
  auto* main = new QHBoxLayout;
  main->setSpacing(80);
  main->addWidget(startColumn_, 1);
  main->addWidget(preview_, 0, Qt::AlignVCenter);
  main->addStretch(0);
  column->addLayout(main);
  column->addWidget(footer());
  column->addStretch(1);
  centre->addWidget(block, 100);
  centre->addStretch(1);
  // The scroll area owns the page from here and deletes a page it held before. By then the start
  // column and the preview have moved into the new one.
  scroll_->setWidget(page);
  // Has to wait until the preview sits in the page: showing a widget without a parent would open
  // it as a window of its own.
  applyWidth();
}

void WelcomeView::applyWidth() {
  const bool isWide = wide(width_, TextZoom::shared().scale());
  preview_->setVisible(isWide);
  // QWIDGETSIZE_MAX is Qt's value for no limit. On a narrow page the column stands alone and is
  // capped, which keeps its lines short enough to read.
  startColumn_->setMaximumWidth(isWide ? QWIDGETSIZE_MAX : static_cast<int>(zoomed(520)));
}

void WelcomeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double measured = event->size().width();
  // A width of zero says nothing about the layout, so the last real width is kept and the preview
  // does not flip.
  if (measured <= 0) return;
  width_ = measured;
  applyWidth();
}

void WelcomeView::refresh() {
  const auto& entry = runner_->entry();
  const bool problem = entry.problem().has_value();
  hint_->setText(symbolText(problem ? "exclamationmark.circle" : "checkmark.shield") + " " + qtext(Display::prose(hint(entry))));
  // The cast holds because the constructor makes `hint_` with wrapped(), which returns a
  // ThemedLabel. Another kind of widget there would make it undefined.
  static_cast<ThemedLabel*>(hint_)->setTint(problem ? PaletteColor::loss : PaletteColor::muted);
  // Depends on ticked and available networks alone. The pick ticks them before it asks for
  // activity, so Start can be used while that check is running.
  start_->setEnabled(!entry.selected().empty());
}

void WelcomeView::review() {
  const auto& entry = runner_->entry();
  if (entry.selected().empty()) return;
  // The empty label lets the entry use a typed name such as "name.eth" as the wallet's label.
  const auto wallet = entry.wallet("");
  // When no wallet can be made from the entry, the call ends here and `add` is not run.
  if (!wallet) return;
  if (add_) add_(*wallet);
}

}  // namespace qx::app
