#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "RuleBooks/Adoption.h"
#include "RuleBooks/RuleBook.h"
#include "RulesPage/RuleListGrid.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"
#include "Trades/ReviewMarks.h"

namespace qx::app {

class RulesModel;
class ThemedLabel;

/// A rule's name in its row: one line where it fits, else broken after the last whole word
/// that fits, the rest on a second line, which ends in an ellipsis only when even it cannot
/// hold the rest. A name is read whole wherever two lines can hold it.
class RuleNameLabel : public ElidingLabel {
  Q_OBJECT
 public:
  using ElidingLabel::ElidingLabel;
  /// The name laid into `width`: one line, or two, the second shortened when it must be
  /// (kept as a miss while the harness records, as every shortened name is).
  QStringList linesAt(double width) const;
  /// The lines as drawn at the label's width.
  QStringList shownLines() const { return linesAt(contentsRect().width()); }
  /// How many lines the name takes at the label's width, nothing kept.
  qsizetype lineCount() const { return broken(contentsRect().width()).size(); }
  /// The height of `lines` lines of the name.
  double linesHeight(int lines) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  /// The name's lines in `width` before the last is shortened.
  QStringList broken(double width) const;
};

/// How a rule's row draws its figures: plain values, so a list can be checked without drawing.
struct RuleRowLook {
  /// The rule has no dollar figure: "Reminder" in place of the bar and the amount.
  bool reminder{};
  /// The signed amount ("+$12.50"); empty for a reminder.
  std::string amount{};
  PaletteColor amountColor{PaletteColor::accentInk};
  PaletteColor barColor{PaletteColor::accent};
  /// 0.3 in the Off group, 0.5 for a weak or luck rule elsewhere, else 1.
  double barOpacity{1};
  PaletteColor nameColor{PaletteColor::ink};
  /// The trades it touches; for a reminder, the trades it names.
  long long trades{};

  static RuleRowLook of(const RuleBook::Rule& rule, RuleState state);
  /// The keeps bar's fill in a track `track` wide: |keeps| ÷ `top` of it, at most all of it,
  /// never under 3 points (a rule that keeps nothing still shows a stub).
  static double barWidth(double track, double keeps, double top);
  /// A grade of weak or luck; a rule without a grade counts as solid.
  static bool notSolid(const RuleBook::Rule& rule);
  /// What a reader hears after the name: the state, "keeps {amount}", the trades, the grade.
  static std::string spoken(const RuleBook::Rule& rule, RuleState state);
  /// The tooltip: the full name, ": ", the rule's sentence.
  static std::string help(const RuleBook::Rule& rule);
};

/// The keeps bar of a row: a track with the kept share over it.
class KeepsBar : public QWidget {
  Q_OBJECT
 public:
  /// The fill in `look`'s bar colour and opacity.
  KeepsBar(double keeps, double top, const RuleRowLook& look, QWidget* parent = nullptr);
  PaletteColor color() const { return color_; }
  double opacity() const { return opacity_; }
  /// The fill's width at the bar's current width.
  double fillWidth() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double keeps_;
  double top_;
  PaletteColor color_;
  double opacity_;
};

/// One rule of the rules list: state dot, name with network and change marks, what it keeps,
/// its trust and its trades, in the list's columns. A click opens it; the context menu holds
/// the rule's menu (none when `rulesModel` is not given, as in a drawing).
class RuleRow : public RuleRowChrome {
  Q_OBJECT
 public:
  RuleRow(const RuleBook::Rule& rule, RuleState state, double top, RuleColumns cols, bool selected,
          const RuleChange* change, std::function<void()> open, RulesModel* rulesModel, QWidget* parent = nullptr);
  const std::string& id() const { return id_; }
  RuleNameLabel* nameLabel() const { return name_; }
  /// The amount or the word "Reminder".
  ThemedLabel* keepsLabel() const { return keeps_; }
  KeepsBar* bar() const { return bar_; }
  ThemedLabel* tradesLabel() const { return trades_; }
  ThemedLabel* gradeLabel() const { return grade_; }
  /// Shows or hides the grade's word beside the meter (the section's header may say it for
  /// all its rows); the trust column keeps its width either way.
  void setGradeWord(bool shown);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Taller than the list's row height when the name takes two lines at its width.
  int fittedHeight() const override;

 private:
  /// Grows the row to hold a name that takes two lines at the name's width, and back to the
  /// list's row height when it takes one; called whenever the row or its name is resized.
  void fitName();
  RuleBook::Rule rule_;
  std::string id_;
  std::function<void()> open_;
  RulesModel* rulesModel_;
  RuleNameLabel* name_{};
  ThemedLabel* keeps_{};
  KeepsBar* bar_{};
  ThemedLabel* trades_{};
  ThemedLabel* grade_{};
};

/// A followed rule this report does not propose: its muted pin, its name and "Not in this
/// report", with its record so far as the tooltip. A click opens it.
class GoneRow : public RuleRowChrome {
  Q_OBJECT
 public:
  /// "{kept} of {trades} followed. …", or the sentence for a rule with no trades yet.
  static std::string help(const CheckIn& checkIn);
  GoneRow(const CheckIn& checkIn, bool selected, std::function<void()> open, QWidget* parent = nullptr);
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

/// The fold line of the Off rules under All: the chevron, "Off", the count and "Not in the
/// replay"; a click flips whether they are listed.
class OffToggle : public QWidget {
  Q_OBJECT
 public:
  OffToggle(long long count, bool open, std::function<void()> flip, QWidget* parent = nullptr);
  bool isOpen() const { return open_; }
  QAbstractButton* button() const { return button_; }

 private:
  bool open_;
  QAbstractButton* button_{};
};

}  // namespace qx::app
