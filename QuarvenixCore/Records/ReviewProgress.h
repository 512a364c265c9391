#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Records/SourceProgress.h"

namespace qx {

/// Where a running review stands: the wallet reads with the state of each, and the step
/// the run has reached. Every report is a whole value, so a receiver needs no lock.
struct ReviewProgress {
  /// One wallet address read on one network.
  struct Read {
    // The states of a read, in the order of their tags. A read moves only forward:
    // waiting → skipped | cached | started; started → listing/fetching … → read | skipped.
    struct Fetching {
      std::int64_t done{};
      std::int64_t of{};
      bool operator==(const Fetching&) const = default;
    };
    /// The case `read`: finished with the source's movements and its older transactions
    /// left unread (above 0 when only the recent end of a long history was read).
    struct Finished {
      std::int64_t transactions{};
      std::int64_t olderUnread{};
      bool operator==(const Finished&) const = default;
    };
    struct Skipped {
      std::string reason{};
      bool operator==(const Skipped&) const = default;
    };
    struct Waiting {
      bool operator==(const Waiting&) const = default;
    };
    struct Cached {
      bool operator==(const Cached&) const = default;
    };
    struct Started {
      bool operator==(const Started&) const = default;
    };
    struct Listing {
      bool operator==(const Listing&) const = default;
    };
    using State = std::variant<Fetching, Finished, Skipped, Waiting, Cached, Started, Listing>;

    std::string wallet{};   ///< the wallet's title when the run started
    std::string address{};
    Network network{};
    State state{Waiting{}};
    /// While the reader tries a request again after getting no reply: what it met, in one
    /// sentence that names the service by its host. Gone with the reader's next report.
    std::optional<std::string> trouble{};

    /// The network's id, "|", the address.
    std::string id() const;
    /// A read skipped because its network's source is unavailable: the source's note, or
    /// "not available" without one.
    static Skipped unavailable(const std::optional<std::string>& note);

    bool operator==(const Read&) const = default;
  };

  // The steps of a run, in the order of their tags; `order` in the comments is the order in
  // which a run reaches them.
  struct Fees {  ///< 3: filling in missing layer-1 fees
    std::int64_t transactions{};
    bool operator==(const Fees&) const = default;
  };
  struct Pricing {  ///< 4
    std::int64_t transactions{};
    bool operator==(const Pricing&) const = default;
  };
  struct Naming {  ///< 5
    std::int64_t tokens{};
    bool operator==(const Naming&) const = default;
  };
  struct Paths {  ///< 8: price histories of `trades` round trips, `done` of `of` read
    std::int64_t trades{};
    std::int64_t done{};
    std::int64_t of{};
    bool operator==(const Paths&) const = default;
  };
  struct Linking {  ///< 11
    std::int64_t positions{};
    bool operator==(const Linking&) const = default;
  };
  struct Reading {  ///< 1
    bool operator==(const Reading&) const = default;
  };
  struct Matching {  ///< 2
    bool operator==(const Matching&) const = default;
  };
  struct Context {  ///< 6
    bool operator==(const Context&) const = default;
  };
  struct TokenAges {  ///< 7
    bool operator==(const TokenAges&) const = default;
  };
  struct Market {  ///< 9
    bool operator==(const Market&) const = default;
  };
  struct Checking {  ///< 10
    bool operator==(const Checking&) const = default;
  };
  struct Testing {  ///< 12
    bool operator==(const Testing&) const = default;
  };
  using Step = std::variant<Fees, Pricing, Naming, Paths, Linking, Reading, Matching, Context, TokenAges, Market,
                            Checking, Testing>;

  /// Called with every report; callable from any thread.
  using Handler = std::function<void(const ReviewProgress&)>;

  std::vector<Read> reads{};
  Step step{Reading{}};

  /// The one-line sentence for the trader; while a read meets trouble, the trouble.
  std::string line() const;
  /// The trouble of the first read that meets one; none when no read does.
  std::optional<std::string> trouble() const;
  /// The counts of the first read that is fetching; none when no read is.
  std::optional<std::pair<std::int64_t, std::int64_t>> fetching() const;

  bool operator==(const ReviewProgress&) const = default;
};

}  // namespace qx
