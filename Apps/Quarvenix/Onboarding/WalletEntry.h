#pragma once

// The model of a wallet being typed: what kind of address the text is, the name lookup,
// the networks offered and ticked, and the wallet to add. Plain C++: the views drive its
// two background steps (the name lookup and the network pick) and show its derived values.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Network.h"
#include "Foundation/Wallet.h"
#include "Sources/SourceStatus.h"

namespace qx {
struct DataSources;
}

namespace qx::app {

/// What the entry asks of the readers. `resolve` throws on failure (its `what()` is the text
/// shown to the trader); `activity` never throws.
struct EntryReaders {
  std::function<SourceStatus(const Network&)> status;
  std::function<std::optional<bool>(const std::string& wallet, const Network&, std::stop_token)> activity;
  std::function<std::string(const std::string& name, std::stop_token)> resolve;

  /// The readers of a data-source facade (name lookups through the Ethereum name registry
  /// and the Solana name service).
  static EntryReaders over(std::shared_ptr<const DataSources> sources);
};

class WalletEntry {
 public:
  struct Lookup {
    enum class State { resolving, resolved, failed };
    State state{};
    std::string name{};
    /// The resolved address, or the failure's message.
    std::string detail{};
    bool operator==(const Lookup&) const = default;
  };
  struct Badge {
    std::string text;
    bool ok{};
    bool operator==(const Badge&) const = default;
  };
  /// A lookup to run: the name as typed (trimmed) and the mark its answer must bring back.
  struct LookupTask {
    std::string name;
    std::uint64_t mark{};
  };
  /// An activity check to run: the networks to ask, one at a time and in order.
  struct PickTask {
    std::string address;
    std::vector<Network> ask;
    std::uint64_t mark{};
  };

  explicit WalletEntry(EntryReaders readers);

  const EntryReaders& readers() const { return readers_; }

  // Stored state.
  std::string address() const { return address_; }
  void setAddress(std::string text);
  const std::set<Network>& picked() const { return picked_; }
  const std::set<Network>& touched() const { return touched_; }
  const std::optional<Lookup>& lookup() const { return lookup_; }
  bool checking() const { return checking_; }
  const std::map<Network, bool>& activity() const { return activity_; }

  /// Called after every change of the stored state.
  void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

  // Derived values.
  /// The address with white space and line breaks cut from both ends.
  std::string text() const;
  bool isName() const;
  std::optional<std::string> resolved() const;
  std::string walletAddress() const;
  std::optional<Network::Family> family() const;
  std::vector<Network> choices() const;
  std::vector<Network> selected() const;
  std::vector<Network> locked() const;
  std::optional<Badge> badge() const;
  std::optional<std::string> problem() const;
  bool settled() const;
  bool available(const Network& network) const;

  // Operations.
  void toggle(const Network& network);
  std::optional<Wallet> wallet(const std::string& label) const;

  /// The first half of the name lookup: sets the lookup state for the current text and
  /// gives the lookup to run (after the typing pause), or none when the text is no name.
  std::optional<LookupTask> beginLookup();
  /// The answer of a lookup: an address, or the failure's message. An answer of a lookup
  /// that a newer one superseded changes nothing.
  void finishLookup(std::uint64_t mark, bool ok, std::string detail);
  /// The whole lookup, blocking: the pause is the caller's.
  void lookUpName(std::stop_token stop = {});

  /// The network pick: ticks every available choice and gives the activity check to run
  /// (an empty one for anything but an EVM address).
  PickTask beginPick();
  /// One answer of the check; false when the pick was superseded (stop asking).
  bool record(std::uint64_t mark, const Network& network, std::optional<bool> answer);
  /// The end of the check: unticks the untouched networks without activity when any showed
  /// activity.
  void finishPick(std::uint64_t mark);
  /// The whole pick, blocking.
  void pickNetworks(std::stop_token stop = {});

 private:
  void changed() const;

  EntryReaders readers_;
  std::string address_;
  std::set<Network> picked_;
  std::set<Network> touched_;
  std::optional<Lookup> lookup_;
  bool checking_{};
  std::map<Network, bool> activity_;
  std::map<Network, bool> answers_;
  std::uint64_t lookupMark_{};
  std::uint64_t pickMark_{};
  std::function<void()> changed_;
};

/// The sentences saying which EVM networks need a free explorer key and which a paid plan.
namespace EtherscanPlans {
std::pair<std::vector<Network>, std::vector<Network>> split(const std::vector<Network>& networks);
std::string line(const std::vector<Network>& networks);
}  // namespace EtherscanPlans

}  // namespace qx::app
