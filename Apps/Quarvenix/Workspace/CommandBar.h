#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model/Shortcut.h"
#include "Model/Workspace.h"
#include "Theme/Palette.h"

namespace qx::app {

class CommandSource;
class Published;
class Workspace;
class Navigator;

class RulesModel;

/// The command bar over the main window (Ctrl+K): everything the trader can reach by typing,
/// built as a list of entries from one review and its rule book, filtered and ordered for the
/// typed text. This value holds what the entries read and builds them; `CommandPalette` draws
/// it. GUI thread only; nothing is kept between two builds of the list.
class CommandBar {
 public:
  /// The groups entries are listed under, in listing order.
  enum class Heading { recent, pages, rules, charts, days, habits, tags, tokens, actions, settings };
  /// "Recent", "Go to", "Rules", "Charts", "Days", "Habits", "Tags", "Tokens", "Do", "Settings".
  static std::string title(Heading heading);
  /// The heading of a raw value 0 to 9; none for any other.
  static std::optional<Heading> heading(int raw);

  /// What the preview pane shows for an entry.
  struct Preview {
    enum class Kind { page, rule, habit, chart, plain };
    Kind kind{Kind::plain};
    Workspace::Page page{};
    /// The rule of a rule preview; the habit's answering rule, when there is one. Both are
    /// the bar's own review and book, read in place (the entries are made on every keystroke,
    /// and a rule copied carries its whole replay), so they live as long as the bar.
    const RuleBook::Rule* rule{};
    const Insight* habit{};
    BandTab tab{};

    static Preview plain() { return {}; }
    static Preview of(Workspace::Page page) { return {Kind::page, page, {}, {}, {}}; }
    static Preview of(const RuleBook::Rule& rule) { return {Kind::rule, {}, &rule, {}, {}}; }
    static Preview of(const Insight& habit, const RuleBook::Rule* rule) { return {Kind::habit, {}, rule, &habit, {}}; }
    static Preview of(BandTab tab) { return {Kind::chart, {}, {}, {}, tab}; }
  };

  /// A token entry's newest trade: the token's symbol and that trip's id.
  struct Newest {
    std::string symbol{};
    std::string trip{};
    bool operator==(const Newest&) const = default;
  };

  /// One entry of the palette.
  struct Item {
    std::string id{};
    std::string title{};
    /// The kind word ("Page", "Rule", ...), searched with the title.
    std::string kind{};
    Heading group{Heading::actions};
    std::string icon{};
    std::optional<PaletteColor> tint{};
    std::optional<std::string> subtitle{};
    std::optional<Shortcut> keys{};
    std::optional<RuleState> state{};
    std::optional<Trust::Grade> trust{};
    Preview preview{};
    std::optional<Newest> newest{};
    /// What choosing the entry does, after the palette has closed.
    std::function<void()> run{};
  };

  /// Entries go to pages and the pane through `workspace`, check a token through `navigator`,
  /// read and set rule states through `rulesModel`, write days in `published`'s calendar, and
  /// read and ask the rest through `source`. `share` runs for "Share Card…"; `openSettings` opens the settings window (or
  /// brings it forward) after a settings entry stored its tab; none opens the application's.
  CommandBar(const Published& published, Workspace& workspace, Navigator& navigator, RulesModel& rulesModel,
             std::shared_ptr<CommandSource> source, std::shared_ptr<const Review> review,
             std::shared_ptr<const RuleBook> book, std::function<void()> share,
             std::function<void()> openSettings = {});

  /// What the preview beside the list reads.
  Workspace& workspace() const { return workspace_; }
  RulesModel& rulesModel() const { return rulesModel_; }
  const CommandSource& source() const { return *source_; }
  const Review& review() const { return *review_; }
  const RuleBook& book() const { return *book_; }

  /// Every entry, in construction order: pages, fixed actions, the year and the export when
  /// they apply, each rule with its state switches, the costly habits, the charts, the day
  /// spans, the tags, the tokens, the recent things and the settings tabs.
  std::vector<Item> items() const;
  /// The rule the "Follow" key (Ctrl+Enter) would follow for an entry: the rule of a rule
  /// or habit preview that has a rule kind and is not followed yet; null otherwise.
  const RuleBook::Rule* followable(const Item* item) const;

  /// The entry that checks the token a pasted address or trading-site link names: "Check"
  /// and the token (its symbol when the trader has traded it, else its address shortened),
  /// opening the floating check card; none when the text names no token.
  std::optional<Item> checkItem(std::string_view text) const;
  /// What the palette lists for the typed text: the check entry first when the text names a
  /// token, then the matching entries.
  std::vector<Item> listed(std::string_view text) const;

  /// The entries to list for the typed text, in display order (see the source for the rule).
  static std::vector<Item> matching(const std::vector<Item>& items, std::string_view text);
  /// The typed words: the text in lower case, cut at every space (U+0020) only, empty
  /// pieces dropped.
  static std::vector<std::string> words(std::string_view text);
  /// The runs of `title` to mark for the typed text, as [start, end) offsets in UTF-16 code
  /// units of the title itself: for each word in turn, every occurrence, not overlapping,
  /// found case-insensitively on the title's own characters (a lower-case form that is longer
  /// or shorter than the original never moves a mark).
  static std::vector<std::pair<int, int>> highlights(std::string_view title, std::string_view text);

  /// One token's entry (shared by the token and the recent group).
  Item tokenItem(const std::string& symbol, const std::vector<RoundTrip>& closed, const std::string& kind,
                 Heading group) const;
  /// At most five entries of the things opened last that still exist.
  std::vector<Item> recentItems(const std::string& rule, const std::string& token,
                                const std::map<std::string, std::vector<RoundTrip>>& closed) const;

 private:
  void addRule(std::vector<Item>& out, const RuleBook::Rule& rule, const std::string& kind) const;

  const Published& published_;
  Workspace& workspace_;
  Navigator& navigator_;
  RulesModel& rulesModel_;
  /// Shared with the entries' actions, which run after the palette (and this bar) closed.
  std::shared_ptr<CommandSource> source_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  std::function<void()> share_;
  std::function<void()> openSettings_;
};

}  // namespace qx::app
