#pragma once

#include <QMenu>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/AssetID.h"
#include "Records/RoundTrip.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class Published;
class Workspace;
class Navigator;
class RulesModel;
class WalletsModel;

// ---- Explorer pages ----------------------------------------------------------------------

/// The explorer page of one id (a transaction id, a token address): the https prefix
/// followed by the percent-encoded id, so the id can only ever name one page below the
/// prefix. None for an empty prefix, a prefix that is not an https address with a host, or
/// an empty id.
std::optional<QUrl> explorerPage(std::string_view prefix, std::string_view id);

/// The one explorer page a trade opens, and the title of the command that opens it.
struct ExplorerLink {
  QUrl url;
  std::string title;
  bool operator==(const ExplorerLink&) const = default;
};

/// An open position: its last buy, "Open Buy on <host>". A closed trade on a network whose
/// explorer has "/tx/" pages: the token's page beside them, "Open in Block Explorer".
/// Otherwise its last buy, "Open Buy in Block Explorer". None when no rule gives a page.
std::optional<ExplorerLink> explorerLink(const RoundTrip& trip);

/// Hands a page to the desktop's browser (never a shell); false when the desktop could not.
bool openInBrowser(const QUrl& url);
/// What hands a page to the browser: `QDesktopServices::openUrl` unless replaced (tests
/// replace it); an empty function restores it.
using Browser = std::function<bool(const QUrl&)>;
void setBrowser(Browser browser);

// ---- Menus --------------------------------------------------------------------------------

/// The context menu of one trade (a round trip or an open position): open it, play its day,
/// copy the token's address, open its explorer page, remove the token from the report. The
/// network's own coin ("native") can be neither copied nor removed.
class TripMenu : public QMenu {
  Q_OBJECT
 public:
  /// What the menu asks of the rest of the application. An item whose hook is missing is
  /// shown disabled.
  struct Hooks {
    /// Opens the day's film window for a "yyyy-MM-dd" day key.
    std::function<void(const std::string& day)> playDay;
    /// Leaves the token out of the report, saves that, reviews again and offers the undo.
    std::function<void(const AssetID& asset, const std::string& symbol)> removeToken;

    /// The application's: the navigator's film room request (none while no film room listens)
    /// and the wallets' token removal with undo.
    static Hooks of(WalletsModel& walletsModel, Navigator& navigator);
    /// The application's hooks as they stand each time they are asked for: a list or a pane
    /// asks when it opens a menu, so a film room that starts listening later is offered.
    static std::function<Hooks()> live(WalletsModel& walletsModel, Navigator& navigator);
  };
  /// What a list or a pane asks for the hooks of the menus it opens.
  using HooksSource = std::function<Hooks()>;

  TripMenu(RoundTrip trip, const Published& published, Workspace& workspace, Hooks hooks, QWidget* parent = nullptr);

  /// The items by their titles, for tests and assistive technologies.
  QAction* item(const QString& title) const;

 private:
  void removeToken();

  RoundTrip trip_;
  const Published& published_;
  Workspace& workspace_;
  Hooks hooks_;
};

/// The context menu of one rule: open it, and one toggle per state (Off, Test, Follow) with
/// the rule's state on. "Follow" is disabled for a rule whose finding carries no rule to
/// follow.
class RuleMenu : public QMenu {
  Q_OBJECT
 public:
  RuleMenu(RuleBook::Rule rule, RulesModel& rulesModel, std::function<void()> open, QWidget* parent = nullptr);

  QAction* item(const QString& title) const;
  /// The toggle of a state.
  QAction* toggle(RuleState state) const;

 private:
  RuleBook::Rule rule_;
  RulesModel& rulesModel_;
  std::function<void()> open_;
  std::vector<std::pair<RuleState, QAction*>> toggles_;
};

}  // namespace qx::app
