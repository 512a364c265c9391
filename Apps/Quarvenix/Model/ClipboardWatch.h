#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Foundation/Network.h"
#include "Foundation/TokenLink.h"
#include "Model/Async.h"
#include "Model/ClipboardDesk.h"
#include "Records/Origin.h"

class QTimer;

namespace qx::app {

/// Notices a token address or a trading site's token link that the trader copies in another
/// application and hands the parsed link on; the copied text itself goes nowhere, is never
/// logged and is not kept.
///
/// The model holds one for the life of the process, on the GUI thread. Between `start` and
/// `stop` it polls the clipboard's change count, only while the application is not active and
/// neither the machine nor its screens sleep: every 0.15 seconds, 0.5 while the machine saves
/// power. A change is examined at most once: content marked concealed, transient or
/// auto-generated (a password manager's) is skipped without being read; otherwise the text, cut
/// to 300 characters, is parsed as a token link, and a token at one of the trader's own
/// addresses is ignored. Text of 64 hexadecimal digits (a private key's form) is never taken for
/// a token.
class ClipboardWatch {
 public:
  using Found = std::function<void(const TokenLink& link, const std::optional<Origin>& origin)>;

  static constexpr std::chrono::milliseconds standardInterval{150};
  static constexpr std::chrono::milliseconds lowPowerInterval{500};
  /// The most characters of a copied text that are parsed.
  static constexpr std::size_t textLimit = 300;

  /// The clipboard formats whose content is never examined: the marks of concealed, transient
  /// and auto-generated items, and the password managers' hint of this desktop.
  static const std::set<std::string, std::less<>>& skipped();
  /// Whether a copied text, white space aside, is 64 hexadecimal digits (with or without "0x").
  static bool looksLikeKey(std::string_view text);

  ClipboardWatch(std::shared_ptr<Clipboard> clipboard, std::shared_ptr<ClipboardDesk> desk);
  ~ClipboardWatch();
  ClipboardWatch(const ClipboardWatch&) = delete;
  ClipboardWatch& operator=(const ClipboardWatch&) = delete;

  /// Called for each examined copy that names a token or a pool; set by the caller.
  Found found{};
  /// The trader's own wallet addresses, in their normal form: a token at one of them is ignored.
  std::set<std::string> mine{};
  /// The network a bare EVM address is taken to live on.
  Network evm{Network::ethereum()};

  /// Observes the desk and polls while it may; what the clipboard holds now is never
  /// examined. Nothing while running.
  void start();
  /// Ends polling and the observation and forgets the sleep marks; harmless when stopped.
  void stop();

  bool running() const { return running_; }
  bool systemAsleep() const { return systemAsleep_; }
  bool screenAsleep() const { return screenAsleep_; }
  /// The interval of the poll timer; none while it does not poll.
  std::optional<std::chrono::milliseconds> interval() const;
  /// The change count last seen.
  std::uint64_t count() const { return count_; }

  /// One poll, as the timer runs it.
  void tick();

 private:
  void schedule();
  void dropTimer();
  void handle(ClipboardDesk::Event event);
  /// The application in front as an origin; none when the desk does not know it.
  std::optional<Origin> origin() const;

  std::shared_ptr<Clipboard> clipboard_;
  std::shared_ptr<ClipboardDesk> desk_;
  std::unique_ptr<QTimer> timer_;
  /// Whether the running timer has the power-saving interval.
  bool timerLow_{};
  std::uint64_t count_{};
  bool running_{};
  bool systemAsleep_{};
  bool screenAsleep_{};
  Subscription observer_{};
};

}  // namespace qx::app
