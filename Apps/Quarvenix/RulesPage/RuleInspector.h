#pragma once

// The detail view of one proposed rule: a fixed header, a scrolling column of sections and a
// fixed footer. What each section shows is worked out by the plain functions of
// `RuleInspect`, which tests call without a window; the widget lays them out.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Estimate.h"
#include "Records/Replay.h"
#include "Records/RoundTrip.h"
#include "Records/Sensitivity.h"
#include "Records/Trust.h"
#include "RuleBooks/Frequency.h"
#include "RuleBooks/RuleBook.h"
#include "Theme/Palette.h"
#include "Trades/TradeFocus.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace qx::app {

class AppButton;
class RuleStateControl;
class ThemedLabel;

namespace RuleInspect {

/// The sections of the scrolling column, in their fixed order.
enum class Section { stateControl, onItsTrades, frequency, example, trust, otherValues, blend, since };

/// What decides which sections show.
struct SectionInputs {
  bool frequency = false;   ///< a frequency was given
  bool example = false;     ///< the rule has an example trade
  bool trust = false;       ///< the rule carries a trust value
  bool sensitivity = false; ///< the rule has a sensitivity
  bool keeps = false;       ///< the rule has a dollar amount it keeps
  bool blend = false;       ///< the rule carries a blend
  bool since = false;       ///< a following card was handed in
};
/// The sections shown, in order: the state control and the rule on its trades always; the
/// others under their conditions ("At other values" needs a sensitivity and a keeps amount).
std::vector<Section> sections(const SectionInputs& inputs);

/// Whether the sensitivity's note shows under the strip: not when one of the trust checks
/// says exactly the same (a rule without trust always shows it).
bool noteShown(const std::string& note, const std::optional<Trust>& trust);

// ---- A rule on its trades ------------------------------------------------------------------

struct OnItsTrades {
  enum class Form { noValues, reminder, keeps };
  Form form = Form::noValues;
  std::string title;
  /// Reminder: the count line ("3 trades", "4 positions").
  std::string countLine;
  /// Keeps: the counted trades (closed, scored, touched), their result as traded and with
  /// the rule.
  std::int64_t counted = 0;
  double traded = 0;
  double ruled = 0;
};
OnItsTrades onItsTrades(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed);

/// The keeps amount's colour: muted on an off rule, loss below −0.005, accent otherwise.
PaletteColor keepsColor(double keeps, RuleState state);
/// A tried value's amount: loss below −0.005, accent otherwise.
PaletteColor triedColor(double keeps);
/// The help of the likely range: the range sentence (and the known sentence), tidied, then
/// how the range is made.
std::string rangeHelp(const Estimate& range, const Calendar& calendar);

// ---- Example trade ---------------------------------------------------------------------------

struct Example {
  const RoundTrip* trip = nullptr;  ///< into the `closed` given
  std::optional<Replay::Effect> effect;
};
/// With a replay: the closed trade whose result the rule moves most, either way (ties to the
/// first); without one: the latest closed trade among the rule's trips (ties to the first).
/// None when no closed trade qualifies.
std::optional<Example> exampleTrip(const RuleBook::Rule& rule, const std::vector<RoundTrip>& closed);
/// "You bought {symbol} on {day} and sold after {hold} for {result}."
std::string happened(const RoundTrip& trip, const Calendar& calendar);
/// "{rule name}: {what the rule did}", the clause's first letter upper-cased; or "This trade
/// broke the rule." without an effect.
std::string effectLine(const RuleBook::Rule& rule, const RoundTrip& trip, const std::optional<Replay::Effect>& effect);
/// The stop line of a price-stop rule, labelled with the rule's name; none for other kinds.
std::optional<std::pair<double, std::string>> exampleStop(const RuleBook::Rule& rule);
/// What "Show the Trade" opens: the rule's trips with this trade selected.
TradeFocus exampleFocus(const RuleBook::Rule& rule, const RoundTrip& trip);

// ---- Trust checks ----------------------------------------------------------------------------

/// The mark's glyph and colour.
std::pair<std::string, PaletteColor> markSymbol(Trust::Mark mark);
/// "{verdict}, {tidied check text}".
std::string spokenCheck(const Trust::Check& check);

// ---- Trying a rule at other values ------------------------------------------------------------

/// The tried value, the replay of it and the run that computes it. The owner starts a run
/// when `begin` asks for one and hands its result to `deliver`, which drops what a later run
/// or a reset made stale.
class Trial {
 public:
  const std::optional<Sensitivity::Point>& tried() const { return tried_; }
  const std::optional<Replay>& replay() const { return replay_; }
  /// A run finished without a replay (or could not start): the box shows a short line in
  /// place of the spinner.
  bool ended() const { return ended_; }
  bool waiting() const { return tried_ && !replay_ && !ended_; }

  /// A pick on the strip: the rule's own value closes the trial, any other value is tried.
  void pick(const Sensitivity::Point& point);
  /// Back, Follow, or another rule: closes the trial.
  void clear();
  /// The rule shown changed: the trial closes; nothing else is reset.
  void ruleChanged() { clear(); }

  /// Called whenever the box shows `tried`: a new run id when its label differs from the run
  /// in hand (the old run's result will be dropped), none when the same label runs already.
  /// `canRun` false (no variant of that label): nothing runs and the trial ends at once.
  std::optional<std::uint64_t> begin(bool canRun);
  /// A run's result: kept only from the latest run of the value still tried.
  bool deliver(std::uint64_t run, std::optional<Replay> replay);

 private:
  std::optional<Sensitivity::Point> tried_;
  std::optional<Replay> replay_;
  bool ended_ = false;
  std::optional<std::string> running_;  ///< the label of the run in hand
  std::uint64_t run_ = 0;
};

/// The variant of the rule whose label is the tried one; none without a spec or a match.
std::optional<RuleSpec> variantSpec(const std::optional<RuleSpec>& spec, const std::string& label);
/// The scored closed trades the replay touches, in order, and their result as traded.
struct Affected {
  std::int64_t count = 0;
  double traded = 0;
};
Affected affected(const Replay& replay, const std::vector<RoundTrip>& closed);
/// The trips a tried value replays over: those on the insight's network (all without one).
std::vector<RoundTrip> trialTrips(const std::vector<RoundTrip>& closed, const std::optional<Network>& network);

// ---- Blend line and footer ------------------------------------------------------------------

/// The follow button shows when the blended value differs and the action is given.
bool blendFollowShown(const Blend& blend, bool canFollowBlend);
/// "Show 3 Trades" or "Show 3 Positions"; none for a rule without trips.
std::optional<std::string> tradesButton(const RuleBook::Rule& rule);
enum class EditControl { none, edit, copy };
/// Edit for a written rule with the edit action; otherwise copy when the rule can be written
/// as rule-language text; otherwise none.
EditControl editControl(const RuleBook::Rule& rule, bool canEdit);
/// The text the copy control puts on the clipboard.
std::optional<std::string> copyText(const RuleBook::Rule& rule);

}  // namespace RuleInspect

/// The rule inspector. Its inputs come from the rule pane; it never touches the model.
class RuleInspector : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    RuleBook::Rule rule;
    RuleState state = RuleState::off;
    std::vector<RoundTrip> closed;
    std::optional<Frequency> frequency;
    /// The rule's sensitivity in the review (kept beside the book, by rule id).
    std::optional<Sensitivity> sensitivity;
    std::function<void()> close;
    std::function<void(RuleState)> set;
    std::function<void(const TradeFocus&)> show;
    std::function<void()> edit;
    std::function<void()> followBlend;
    std::function<std::optional<std::string>(RuleState)> preview;
    std::function<void(const RuleSpec&)> followAt;
    /// Builds the following card of a followed rule; none for any other rule.
    std::function<QWidget*()> since;
    Calendar calendar = Calendar::current();
    /// The clock a trial's replay counts its weeks to: the model's.
    const Clock* clock = &Clock::system();
    /// Whether the desktop has a tray: without one a followed rule shows in the standing
    /// panel that the main window opens, and the captions say so.
    bool tray = true;
  };

  explicit RuleInspector(Inputs inputs, QWidget* parent = nullptr);
  ~RuleInspector() override;

  /// New inputs for the same place: the local state stays, except that a new rule closes the
  /// trial and resets the copy control.
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  // Local state and parts, for tests and the render harness.
  const RuleInspect::Trial& trial() const { return trial_; }
  bool copied() const { return copied_; }
  std::optional<RuleState> hovered() const { return hovered_; }
  /// Titles of the titled sections shown, in order.
  std::vector<std::string> sectionTitles() const;
  RuleStateControl* stateControl() const { return stateControl_; }
  QWidget* trialBox() const { return trialBox_; }
  QWidget* sinceCard() const { return since_; }
  AppButton* copyButton() const { return copyButton_; }
  /// The preview line under the state control; empty while the captions show.
  QString previewText() const;

  /// What the strip's pick does.
  void pick(const Sensitivity::Point& point);
  /// What the trial box's buttons do.
  void followTried();
  void backToOwn();
  /// What the copy control does.
  void copyRule();
  /// What the state control reports of the pointer.
  void hover(RuleState state, bool entered);

 private:
  void rebuild();
  void rebuildTrial();
  void refreshCaptions();
  void startRun();
  QWidget* header();
  QWidget* stateSection();
  QWidget* section(const std::string& title, QWidget* trailing, QWidget* content);
  QWidget* onItsTradesSection();
  QWidget* frequencySection();
  QWidget* exampleSection(const RuleInspect::Example& example);
  QWidget* trustSection(const Trust& trust);
  QWidget* otherValuesSection();
  QWidget* trialView(const Sensitivity::Point& point, const Sensitivity::Point& fitted);
  QWidget* blendLine(const Blend& blend);
  QWidget* footer();

  Inputs inputs_;
  RuleInspect::Trial trial_;
  bool copied_ = false;
  std::optional<RuleState> hovered_;

  QVBoxLayout* frame_{};
  QWidget* header_{};
  QScrollArea* scroll_{};
  QWidget* column_{};
  QWidget* footer_{};
  RuleStateControl* stateControl_{};
  QWidget* captions_{};
  ThemedLabel* preview_{};
  QWidget* trialHost_{};
  QVBoxLayout* trialLayout_{};
  QWidget* trialBox_{};
  QWidget* since_{};
  AppButton* copyButton_{};
  std::vector<std::string> titles_;
  std::shared_ptr<bool> alive_;
};

}  // namespace qx::app
