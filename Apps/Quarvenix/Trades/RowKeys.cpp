#include "Trades/RowKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>

#include <algorithm>
#include <charconv>

#include "Foundation/RowStep.h"
#include "Model/Shortcut.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace row_keys {

constexpr double kRadius = 16;  // the list panel's corner radius
constexpr double kLine = 2.5;

/// The ring around the list while it has focus and no row is the cursor; never takes clicks.
class Ring : public QWidget {
 public:
  explicit Ring(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    TextFit::markOverlay(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::color(PaletteColor::focusRing), kLine));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = QRectF(rect()).adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);
    painter.drawRoundedRect(box, kRadius - kLine / 2, kRadius - kLine / 2);
  }
};

/// Command, Control or Option held (Ctrl, Meta or Alt here): a character key passes on.
bool menuModifiers(const QKeyEvent& event) {
  return (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) != 0;
}

/// The keys this handler may take; every other key is the list's own (paging, Home, End).
bool ours(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Escape) return true;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !menuModifiers(event)) return true;
  if (event.matches(QKeySequence::SelectAll)) return true;
  const QString text = event.text();
  if (text.size() != 1) return false;
  const QChar c = text.front();
  return c == '/' || c == 'x' || c == 'X' || (c >= '1' && c <= '9') || c == '[' || c == ']' || c == '?';
}

}  // namespace row_keys
}  // namespace

RowKeys::ScrollPlan RowKeys::scrollPlan(const std::string& target, const std::vector<std::string>& rows) {
  const auto found = std::find(rows.begin(), rows.end(), target);
  const auto position = static_cast<std::size_t>(found - rows.begin());  // rows.size() when absent
  ScrollPlan plan;
  plan.then = target;
  if (position > 0 && !rows.empty()) plan.first = rows[position - 1];
  return plan;
}

RowKeys::RowKeys(QWidget* list, QWidget* ring, Workspace& workspace, Hooks hooks, QObject* parent)
    : QObject(parent), list_(list), ringHost_(ring ? ring : list), ws_(workspace), hooks_(std::move(hooks)) {
  list_->setFocusPolicy(Qt::StrongFocus);
  list_->installEventFilter(this);
  ringHost_->installEventFilter(this);
  ring_ = new row_keys::Ring(ringHost_);
  ring_->setGeometry(ringHost_->rect());
  ring_->hide();
  const auto refresh = [this] { refreshRing(); };
  watches_.push_back(ws_.pane.subscribe(refresh));
  watches_.push_back(ws_.lead.subscribe(refresh));
  watches_.push_back(ws_.anchor.subscribe(refresh));
  watches_.push_back(ws_.focusList.subscribe([this] { takeFocusRequest(); }));
  takeFocusRequest();
}

RowKeys::~RowKeys() = default;

void RowKeys::takeFocusRequest() {
  if (!*ws_.focusList) return;
  list_->setFocus(Qt::OtherFocusReason);
  ws_.focusList = false;
}

bool RowKeys::ringShown() const { return list_->hasFocus() && list_->isActiveWindow() && !ws_.cursor(); }

void RowKeys::refreshRing() {
  ring_->setGeometry(ringHost_->rect());
  ring_->setVisible(ringShown());
  if (ring_->isVisible()) ring_->raise();
}

bool RowKeys::press(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    // Only Shift changes an arrow; Command, Control and Option are not looked at.
    const auto rows = hooks_.rows();
    if (rows.empty()) return false;
    move(key == Qt::Key_Up ? -1 : 1, event.modifiers().testFlag(Qt::ShiftModifier));
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Opens the cursor row (its pane stays open when it shows it already); with no cursor row
    // listed, the first row, as Down would.
    const auto rows = hooks_.rows();
    if (rows.empty()) return false;
    const auto cursor = ws_.cursor();
    const std::string target =
        cursor && std::find(rows.begin(), rows.end(), *cursor) != rows.end() ? *cursor : rows.front();
    ws_.open(target);
    scrollTo(target);
    return true;
  }
  if (event.matches(QKeySequence::SelectAll)) {
    ws_.pickAll(hooks_.rows());
    return true;
  }
  if (key == Qt::Key_Escape) {
    ws_.pane = std::nullopt;
    ws_.selection = std::set<std::string>{};
    return true;
  }
  const QString text = event.text();
  if (text.size() != 1 || row_keys::menuModifiers(event)) return false;
  const QChar c = text.front();
  if (c == '/') {
    if (!hooks_.search) return false;
    hooks_.search();
    return true;
  }
  if (c == 'x' || c == 'X') {
    const auto cursor = ws_.cursor();
    const auto rows = hooks_.rows();
    if (!cursor || std::find(rows.begin(), rows.end(), *cursor) == rows.end()) return false;
    ws_.toggle(*cursor);
    return true;
  }
  if (c >= '1' && c <= '9') {
    const std::string digits = text.toStdString();
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    return hooks_.tag && hooks_.tag(value);
  }
  if (c == '[' || c == ']') {
    if (!hooks_.jump) return false;
    const auto moved = hooks_.jump(c == ']');
    if (!moved) return false;
    scrollTo(*moved);
    return true;
  }
  return KeysHelpKey::handle(event);
}

void RowKeys::move(int step, bool shift) {
  const auto rows = hooks_.rows();
  const auto next = RowStep::from(ws_.cursor(), step, rows);
  if (!next) return;
  if (shift) {
    ws_.extend(*next, rows);
  } else {
    ws_.open(*next);
  }
  scrollTo(*next);
}

void RowKeys::scrollTo(const std::string& target) {
  if (!hooks_.scroll) return;
  const auto plan = scrollPlan(target, hooks_.rows());
  hooks_.scroll(plan.first);
  // The second pass waits for the list to lay out the new selection.
  QMetaObject::invokeMethod(this, [this, then = plan.then] { hooks_.scroll(then); }, Qt::QueuedConnection);
}

bool RowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ringHost_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) refreshRing();
  if (watched != list_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      refreshRing();
      break;
    case QEvent::ShortcutOverride: {
      // A key the list takes is not a menu shortcut while the list has focus.
      auto* key = static_cast<QKeyEvent*>(event);
      if (row_keys::ours(*key) && (!row_keys::menuModifiers(*key) || key->matches(QKeySequence::SelectAll) ||
                                   key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        key->accept();
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (!row_keys::ours(*key)) break;
      if (press(*key)) {
        key->accept();
      } else {
        // Passed on: the page and the window get it, not the list's own type-ahead.
        key->ignore();
      }
      return true;
    }
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qx::app
