#include "Harness/LayoutCheck.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <cmath>

namespace qx::app::LayoutCheck {

namespace {

/// What a text may exceed its room by and still fit: the rounding of the layout.
constexpr double kSlack = 0.5;

/// What a text needs, in whole points.
QSize up(const QSizeF& size) {
  return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

/// The class of a widget as its code names it, without the application's namespace.
QString className(const QWidget& widget) {
  QString name = QString::fromLatin1(widget.metaObject()->className());
  name.remove(QStringLiteral("qx::app::"));
  return name;
}

/// Whether a widget is one of the application's own views rather than a toolkit's building block.
bool ours(const QWidget& widget) { return !className(widget).startsWith(u'Q'); }

/// "ThemedLabel in RuleInspector": the widget's class, and the nearest of the application's
/// views it sits in.
QString describe(const QWidget& widget, const QWidget& root) {
  QString name = className(widget);
  const QString object = widget.objectName();
  if (!object.isEmpty() && !object.startsWith(QStringLiteral("qt_"))) name += u'#' + object;
  if (&widget == &root) return name;
  for (const QWidget* above = widget.parentWidget(); above; above = above->parentWidget()) {
    if (ours(*above)) return name + QStringLiteral(" in ") + className(*above);
    if (above == &root) break;
  }
  return name;
}

/// The text a widget shows, on one line.
QString shownText(const QWidget& widget) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
    text = label->text();
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
    text = button->text();
  }
  if (text.isEmpty()) text = widget.accessibleName();
  return text.simplified();
}

/// Whether the children of `widget` are the parts of one of the toolkit's controls (a tab bar's
/// scroll arrows, a scroll area's bars), which it lays over each other as it sees fit.
bool toolkitParts(const QWidget& widget) {
  for (const char* control : {"QTabBar", "QAbstractScrollArea", "QComboBox", "QLineEdit", "QAbstractSpinBox", "QAbstractButton"})
    if (widget.inherits(control)) return true;
  return false;
}

bool shown(const QWidget& widget) {
  return !widget.isWindow() && !widget.isHidden() && widget.width() > 0 && widget.height() > 0;
}

class Walker {
 public:
  explicit Walker(const QWidget& root) : root_(root) {}

  void visit(const QWidget& widget, const QRect& visible) {
    checkText(widget, visible);
    // A scroll area's viewport clips its content on purpose: what it hides is scrolled to.
    // Not along a direction it cannot scroll in: a column wider than a viewport without a
    // sideways scroll bar hides its right part for good.
    const auto* area = widget.parentWidget() ? qobject_cast<const QAbstractScrollArea*>(widget.parentWidget()) : nullptr;
    const bool scrolls = area && area->viewport() == &widget;
    std::vector<const QWidget*> children;
    for (const QObject* object : widget.children()) {
      const auto* child = qobject_cast<const QWidget*>(object);
      if (!child || !shown(*child)) continue;
      children.push_back(child);
      const QRect own = child->rect();
      const QRect clipped = visible.translated(-child->pos()).intersected(own);
      visit(*child, scrolls ? scrolledTo(*area, own, clipped) : clipped);
    }
    if (!toolkitParts(widget)) checkOverlaps(children);
  }

  std::vector<Problem> problems;

 private:
  /// What of a scroll area's content can be shown: all of it, but for an area without a
  /// sideways scroll bar, whose columns are made to fit its width, only the width it shows.
  /// (A column whose bar is off up and down still scrolls to what the trader reads.)
  static QRect scrolledTo(const QAbstractScrollArea& area, const QRect& own, const QRect& clipped) {
    if (area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) return own;
    if (clipped.isEmpty()) return {};
    return QRect(clipped.left(), own.top(), clipped.width(), own.height());
  }

  void cut(const QWidget& widget, const QString& text, QSize needed, QSize had) {
    problems.push_back({Problem::Kind::cut, describe(widget, root_), text.simplified(), needed, had});
  }

  /// Whether text of `size`, placed in `box` by `alignment`, lies within `visible`; half a
  /// point either way is the rounding of the layout, not a cut.
  static bool within(QSizeF size, const QRect& box, Qt::Alignment alignment, const QRect& visible, Qt::LayoutDirection direction) {
    const QSize whole(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    const QRect text = QStyle::alignedRect(direction, alignment, whole, box);
    return box.width() + kSlack >= size.width() && box.height() + kSlack >= size.height() && visible.contains(text);
  }

  void checkText(const QWidget& widget, const QRect& visible) {
    if (TextFit::drawsOwnText(widget)) {
      checkClip(widget, visible);
    } else if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
      checkLabel(*label, visible);
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
      checkTabs(*tabs, visible);
    } else if (standardButton(widget)) {
      checkButton(static_cast<const QAbstractButton&>(widget), visible);
    } else {
      checkClip(widget, visible);
    }
  }

  /// One of the toolkit's buttons, whose text the toolkit draws and can be measured here. The
  /// application's buttons and marks draw their text themselves, through the painters' helper.
  static bool standardButton(const QWidget& widget) {
    for (const char* button : {"QPushButton", "QToolButton", "QCheckBox", "QRadioButton"})
      if (widget.inherits(button)) return true;
    return false;
  }

  /// A widget that draws its own text (or names itself to assistive technologies): the
  /// painters' helper measures its text against the widget, so what is asked here is whether
  /// the widget is cut by those it sits in.
  void checkClip(const QWidget& widget, const QRect& visible) {
    const QString text = shownText(widget);
    if (text.isEmpty() || visible.contains(widget.rect())) return;
    cut(widget, text, widget.size(), widget.rect().intersected(visible).size());
  }

  void checkLabel(const QLabel& label, const QRect& visible) {
    const QString text = label.text();
    if (text.isEmpty()) return;
    // Rich text lays itself out in a document; its size is the document's, not a line's.
    if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) return;
    if (!label.pixmap().isNull()) return;
    QRect box = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const Qt::Alignment alignment = label.alignment();
    if (label.indent() > 0) {
      if (alignment & Qt::AlignLeft) box.setLeft(box.left() + label.indent());
      if (alignment & Qt::AlignRight) box.setRight(box.right() - label.indent());
      if (alignment & Qt::AlignTop) box.setTop(box.top() + label.indent());
      if (alignment & Qt::AlignBottom) box.setBottom(box.bottom() - label.indent());
    }
    // Measured as the label measures itself: its own font, its lines wrapped to its width.
    int flags = Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
    if (label.wordWrap()) flags |= Qt::TextWordWrap;
    const QSizeF needed =
        QFontMetricsF(label.font()).boundingRect(QRectF(0, 0, label.wordWrap() ? box.width() : 100'000, 100'000), flags, text).size();
    if (within(needed, box, alignment, visible, label.layoutDirection())) return;
    cut(label, text, up(needed), box.intersected(visible).size());
  }

  void checkButton(const QAbstractButton& button, const QRect& visible) {
    const QString text = button.text();
    if (text.isEmpty()) return;
    // Only the toolkit's own buttons are measured here; the application's draw their text
    // themselves and ask the painters' helper.
    QStyle::SubElement contents;
    if (qobject_cast<const QCheckBox*>(&button)) {
      contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(&button)) {
      contents = QStyle::SE_RadioButtonContents;
    } else if (qobject_cast<const QPushButton*>(&button)) {
      contents = QStyle::SE_PushButtonContents;
    } else if (const auto* tool = qobject_cast<const QToolButton*>(&button)) {
      if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
      checkToolButton(*tool, visible);
      return;
    } else {
      return;
    }
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(&button); push && push->isFlat()) option.features |= QStyleOptionButton::Flat;
    const QRect box = button.style()->subElementRect(contents, &option, &button);
    QSizeF needed = QFontMetricsF(button.font()).size(Qt::TextShowMnemonic, text);
    if (!button.icon().isNull()) needed.rwidth() += button.iconSize().width() + 4;
    if (within(needed, box, Qt::AlignCenter, visible, button.layoutDirection())) return;
    cut(button, text, up(needed), box.intersected(visible).size());
  }

  void checkToolButton(const QToolButton& tool, const QRect& visible) {
    // The toolkit's own measure of a tool button with its text, icon and menu arrow; the
    // button needs no more than that.
    const QSize needed = tool.QToolButton::sizeHint();
    const QRect box = tool.rect();
    if (box.width() >= needed.width() && box.height() >= needed.height() && visible.contains(box)) return;
    cut(tool, tool.text(), needed, box.intersected(visible).size());
  }

  void checkTabs(const QTabBar& tabs, const QRect& visible) {
    // A bar that shortens its titles on purpose shows every tab in what it has.
    if (tabs.elideMode() != Qt::ElideNone) return;
    const int space = tabs.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &tabs);
    for (int i = 0; i < tabs.count(); ++i) {
      if (!tabs.isTabVisible(i)) continue;
      const QString text = tabs.tabText(i);
      if (text.isEmpty()) continue;
      const QRect box = tabs.tabRect(i);
      QSize needed = tabs.fontMetrics().size(Qt::TextShowMnemonic, text);
      needed.rwidth() += space;
      if (box.width() >= needed.width() && visible.contains(box)) continue;
      problems.push_back({Problem::Kind::cut, describe(tabs, root_) + QStringLiteral(" tab"), text.simplified(), needed,
                          box.intersected(visible).size()});
    }
  }

  void checkOverlaps(const std::vector<const QWidget*>& children) {
    for (std::size_t i = 0; i < children.size(); ++i) {
      const QWidget& a = *children[i];
      if (TextFit::isOverlay(a)) continue;
      for (std::size_t j = i + 1; j < children.size(); ++j) {
        const QWidget& b = *children[j];
        if (TextFit::isOverlay(b)) continue;
        const QRect shared = a.geometry().intersected(b.geometry());
        if (shared.isEmpty()) continue;
        const QSize smaller = a.width() * a.height() <= b.width() * b.height() ? a.size() : b.size();
        const QString who = className(a) + QStringLiteral(" and ") + className(b) +
                            (a.parentWidget() && a.parentWidget() != &root_ ? QStringLiteral(" in ") + describe(*a.parentWidget(), root_)
                                                                             : QString());
        problems.push_back({Problem::Kind::overlap, who, u'"' + shownText(a) + QStringLiteral("\" / \"") + shownText(b) + u'"',
                            shared.size(), smaller});
      }
    }
  }

  const QWidget& root_;
};

QString size(QSize size) { return QString::number(size.width()) + QChar(0x00D7) + QString::number(size.height()); }

/// A measured size in whole points: rounded up for what a text needs, down for what it has.
QSize whole(const QSizeF& size, bool roundUp) {
  const auto round = [roundUp](double length) {
    if (!std::isfinite(length) || length <= 0) return 0;
    return static_cast<int>(roundUp ? std::ceil(length) : std::floor(length));
  };
  return {round(size.width()), round(size.height())};
}

}  // namespace

std::vector<Problem> walk(const QWidget& root) {
  Walker walker(root);
  if (root.isHidden() || root.width() <= 0 || root.height() <= 0) return {};
  walker.visit(root, root.rect());
  return std::move(walker.problems);
}

Problem fromMiss(const TextFit::Miss& miss) {
  if (!miss.over.isEmpty()) {
    return {Problem::Kind::overlap, miss.painter,
            u'"' + miss.text.simplified() + QStringLiteral("\" / \"") + miss.over.simplified() + u'"',
            whole(miss.needed, true), whole(miss.had, true)};
  }
  return {Problem::Kind::cut, miss.painter, miss.text.simplified(), whole(miss.needed, true), whole(miss.had, false),
          miss.hidden.simplified(), miss.sentence};
}

std::string line(std::string_view surface, const Problem& problem) {
  QString text = QString::fromUtf8(surface.data(), static_cast<qsizetype>(surface.size())) + QStringLiteral(", ") + problem.who +
                 QStringLiteral(", ");
  if (problem.kind == Problem::Kind::overlap) {
    text += problem.text + QStringLiteral(", overlap ") + size(problem.needed) + QStringLiteral(" of ") + size(problem.had);
  } else {
    text += u'"' + problem.text + QStringLiteral("\", needs ") + size(problem.needed) + QStringLiteral(", has ") + size(problem.had);
    if (problem.who.startsWith(QLatin1String("elided ")))
      text += QStringLiteral(", hides \"") + problem.hidden +
              (problem.sentence ? QStringLiteral("\" of a sentence") : QStringLiteral("\" of a name"));
  }
  return text.toStdString();
}

}  // namespace qx::app::LayoutCheck
