#pragma once

#include <QUrl>
#include <optional>
#include <string>
#include <variant>

namespace qx::app {

/// One place in the application that a link from outside sends the trader to: a rule, a
/// trade, the open positions or the check of a token. The only form a link from a widget,
/// the tray, a later copy of the program or the desktop's launcher takes inside the program:
/// nothing else of such a link is acted on.
struct AppLink {
  /// The URL scheme the program answers to; the launcher hands its links over with it.
  static constexpr const char* scheme = "quarvenix";

  struct Rule {
    std::string id;
    bool operator==(const Rule&) const = default;
  };
  struct Trade {
    std::string id;
    bool operator==(const Trade&) const = default;
  };
  /// A pasted text or address naming a token.
  struct Check {
    std::string text;
    bool operator==(const Check&) const = default;
  };
  struct Positions {
    bool operator==(const Positions&) const = default;
  };

  std::variant<Rule, Trade, Check, Positions> target;
  bool operator==(const AppLink&) const = default;

  /// Reads "scheme://rule/ID", "scheme://trade/ID", "scheme://positions" or
  /// "scheme://check?token=TEXT" whatever the scheme; none for any other host, no host, no id
  /// after rule or trade, or no non-empty "token" item after check.
  static std::optional<AppLink> from(const QUrl& url);
};

}  // namespace qx::app
