#include "Harness/WorkspaceSnapshot.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <optional>

#include "Model/Advisors/AdvisorsModel.h"
#include "Model/BandReads.h"
#include "Model/Lenses/LensesModel.h"
#include "Model/Navigator.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Shell/ModelPages.h"
#include "Shell/RootView.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Workspace/CommandPalette.h"
#include "Workspace/Sidebar.h"
#include "Workspace/UndoToastView.h"
#include "Workspace/WorkspaceView.h"

namespace qx::app {

namespace {

constexpr int kCardRoom = 8;
constexpr double kCardRadius = 16;

QPainterPath snapshotCardFace(const QRectF& rect) {
  QPainterPath path;
  path.addRoundedRect(rect, kCardRadius, kCardRadius);
  return path;
}

/// One card of the snapshot: its content on a rounded face of `faceWidth` with a hairline edge
/// and a soft shadow, in 8 points of room on every side. The content is clipped to the face
/// and kept clear of its edge, so the edge stays visible over it; `top` is room inside the
/// face above the content.
class SnapshotCard : public QWidget {
 public:
  SnapshotCard(QWidget* content, int faceWidth, int top, std::optional<Tint> fill, QWidget* parent)
      : QWidget(parent), content_(content), fill_(fill) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardRoom + 1, kCardRoom + 1 + top, kCardRoom + 1, kCardRoom + 1);
    layout->setSpacing(0);
    content->setParent(this);
    layout->addWidget(content, 1);
    setFixedWidth(faceWidth + 2 * kCardRoom);
    connect(&Theme::shared(), &Theme::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(kCardRoom, kCardRoom, -kCardRoom, -kCardRoom);
    // The shadow: black at 0.07 spread over 6 points and set 2 points down, drawn as rings
    // that fade outwards.
    painter.setPen(Qt::NoPen);
    constexpr int rings = 6;
    for (int ring = rings; ring >= 1; --ring) {
      const double spread = ring;
      painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * 0.07 / rings)));
      painter.drawPath(snapshotCardFace(face.translated(0, 2).adjusted(-spread, -spread, spread, spread)));
    }
    painter.setBrush(fill_ ? Theme::color(*fill_) : Theme::color(PaletteColor::surface));
    painter.drawPath(snapshotCardFace(face));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::color(PaletteColor::buttonEdge), 0.5));
    painter.drawPath(snapshotCardFace(face.adjusted(0.25, 0.25, -0.25, -0.25)));
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The content's corners follow the face's, one point inside its edge.
    const QRect inner = content_->rect();
    QPainterPath path;
    path.addRoundedRect(QRectF(inner), kCardRadius - 1, kCardRadius - 1);
    content_->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }

 private:
  QWidget* content_;
  std::optional<Tint> fill_;
};

}  // namespace

WorkspaceSnapshot::WorkspaceSnapshot(AppModel& model, std::shared_ptr<const Review> review,
                                     std::shared_ptr<const RuleBook> book, bool sidebar, QWidget* parent)
    : QWidget(parent), model_(model), pages_(model), review_(std::move(review)), book_(std::move(book)) {
  setAutoFillBackground(true);
  const auto ground = [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
    setPalette(palette);
  };
  connect(&Theme::shared(), &Theme::changed, this, ground);
  ground();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (sidebar) {
    auto* list = new Sidebar(workspaceOf(model_), rulesOf(model_), positionsOf(model_), lensesOf(model_),
                             bandReadsOf(model_), std::make_unique<ModelSidebarAsks>(model_), review_, book_, true);
    // The card's face shows through the list, as the live window's ground does.
    for (auto* scroll : list->findChildren<QScrollArea*>()) {
      scroll->viewport()->setAutoFillBackground(false);
      if (scroll->widget()) scroll->widget()->setAutoFillBackground(false);
    }
    sidebarCard_ = new SnapshotCard(list, static_cast<int>(zoomed(232)), 44, Tint{PaletteColor::surface, 0.72}, this);
    row->addWidget(sidebarCard_);
  }
  row->addWidget(RootView::pageColumn(model_, review_, book_, false, workspace_, this), 1);
  paneCard_ = new SnapshotCard(new WorkspacePane(workspaceOf(model_), pages_, review_, book_),
                               static_cast<int>(zoomed(360)), 0, std::nullopt, this);
  row->addWidget(paneCard_);

  watches_.push_back(workspaceOf(model_).pane.subscribe([this] { showPane(); }));
  watches_.push_back(undoOf(model_).toast.subscribe([this] { showToast(); }));
  watches_.push_back(workspaceOf(model_).commanding.subscribe([this] { showCommandBar(); }));
  showPane();
  showToast();
  showCommandBar();
}

WorkspaceSnapshot::~WorkspaceSnapshot() = default;

void WorkspaceSnapshot::showPane() {
  const auto& pane = *workspaceOf(model_).pane;
  paneCard_->setVisible(pane.has_value());
  // As the live window does, a pane in a window too narrow for it and the sidebar folds the
  // sidebar away (never at the usual text size in a full window).
  if (sidebarCard_) sidebarCard_->setVisible(!RootView::folds(pane, width()));
}

void WorkspaceSnapshot::showToast() {
  if (UndoToastView::follow(toast_, undoOf(model_), this)) {
    // It floats over the page at the window's foot, as in the live window, its figure rolled
    // to the after-value as it reads but for its first quarter of a second.
    TextFit::markOverlay(toast_);
    toast_->showRolled();
    // Placed again once polished, when its text takes the room it really needs.
    toast_->installEventFilter(this);
    toast_->show();
  }
  if (!toast_) return;
  placeOverlays();
}

void WorkspaceSnapshot::showCommandBar() {
  if (!*workspaceOf(model_).commanding) {
    if (palette_) {
      palette_->hide();
      palette_->deleteLater();
    }
    palette_ = nullptr;
    return;
  }
  if (!palette_) {
    // The image's command bar shares nothing: its share action does nothing.
    palette_ = new CommandPalette(workspaceOf(model_), rulesOf(model_), notesOf(model_),
                                  ModelPages(model_).commandBar(review_, book_, [] {}), this);
    palette_->show();
  }
  placeOverlays();
}

void WorkspaceSnapshot::placeOverlays() {
  if (toast_) {
    // As tall as its wrapped text needs at the width it takes.
    QSize size = toast_->sizeHint().expandedTo(toast_->minimumSizeHint()).boundedTo(this->size());
    if (toast_->hasHeightForWidth()) size.setHeight(std::max(size.height(), toast_->heightForWidth(size.width())));
    toast_->resize(size);
    // Its own layout may keep it taller than asked: the foot's room is measured from what it took.
    toast_->move((width() - toast_->width()) / 2, height() - 18 - toast_->height());
    toast_->raise();
  }
  // The command bar is drawn last, over the toast.
  if (palette_) {
    palette_->setGeometry(rect());
    palette_->raise();
  }
}

void WorkspaceSnapshot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showPane();
  placeOverlays();
}

void WorkspaceSnapshot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeOverlays();
}

bool WorkspaceSnapshot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == toast_ && event->type() == QEvent::LayoutRequest) placeOverlays();
  return QWidget::eventFilter(watched, event);
}

}  // namespace qx::app
