/*
 * Turns the text typed for a wallet into a badge, a problem message, the networks on offer and, at
 * the end, a Wallet. The raw text, the last lookup and the ticks are stored; values such as the
 * badge and the choices are worked out again on each call. The name lookup and the network pick
 * each have a begin half and a finish half joined by a mark, so an answer from a superseded run is
 * dropped. The pick works on the address the lookup found, so a name has to resolve before the
 * pick can offer its networks.
 */
#include "Onboarding/WalletEntry.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "DataSources/DataSources.h"
#include "DataSources/NameLookup.h"
#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Sources/EVMSource.h"

namespace qx::app {

namespace {

// The cast to unsigned char matters for bytes outside ASCII: std::tolower is undefined for the
// negative values a plain char may hold.
std::string lowered(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> namesOf(const std::vector<Network>& networks) {
  std::vector<std::string> names;
  names.reserve(networks.size());
  for (const auto& network : networks) names.push_back(network.name());
  return names;
}

}  // namespace

// Each function holds its own copy of the shared pointer, so the sources live at least as long as
// the readers made here.
EntryReaders EntryReaders::over(std::shared_ptr<const DataSources> sources) {
  EntryReaders readers;
  readers.status = [sources](const Network& network) { return sources->status(network); };
  readers.activity = [sources](const std::string& wallet, const Network& network, std::stop_token stop) {
    return sources->hasActivity(wallet, network, std::move(stop));
  };
  readers.resolve = [sources](const std::string& name, std::stop_token stop) {
    return WalletName::resolve(name, *sources, std::move(stop));
  };
  return readers;
}

WalletEntry::WalletEntry(EntryReaders readers) : readers_(std::move(readers)) {}

// Runs the listener at once, on the caller's thread. Callers write their state first, so the
// listener may read the derived values.
void WalletEntry::changed() const {
  if (changed_) changed_();
}

// An edit leaves the lookup and the ticks as they are. The old lookup stops counting because its
// name no longer equals the text, and old ticks count only where choices() still offers the
// network.
void WalletEntry::setAddress(std::string text) {
  if (text == address_) return;
  address_ = std::move(text);
  changed();
}

// Text copied from a web page or a chat often ends in a no-break space or a line separator.
std::string WalletEntry::text() const { return std::string(trimWhitespace(address_)); }

bool WalletEntry::isName() const { return WalletName::isName(text()); }

// Comparing the name keeps the address found for "ab.eth" from being used once the text reads
// "abc.eth".
std::optional<std::string> WalletEntry::resolved() const {
  if (lookup_ && lookup_->state == Lookup::State::resolved && lookup_->name == text()) return lookup_->detail;
  return std::nullopt;
}

// A name that has not resolved gives an empty string, so the name itself is never passed on as an
// address.
std::string WalletEntry::walletAddress() const {
  if (isName()) return resolved().value_or("");
  return text();
}

std::optional<Network::Family> WalletEntry::family() const { return Network::familyOf(walletAddress()); }

std::vector<Network> WalletEntry::choices() const {
  const auto address = walletAddress();
  if (!Network::familyOf(address)) return {};
  std::vector<Network> out;
  for (const auto& network : Network::all())
    if (Network::accepts(network.family(), address)) out.push_back(network);
  return out;
}

// Without a status reader no network is available: selected() is then empty and locked() holds all
// the choices.
bool WalletEntry::available(const Network& network) const { return readers_.status && readers_.status(network).available; }

// Ticks are filtered here, not erased: a network that becomes available again is selected again if
// its tick is still in picked_.
std::vector<Network> WalletEntry::selected() const {
  std::vector<Network> out;
  for (const auto& network : choices())
    if (picked_.contains(network) && available(network)) out.push_back(network);
  return out;
}

std::vector<Network> WalletEntry::locked() const {
  std::vector<Network> out;
  for (const auto& network : choices())
    if (!available(network)) out.push_back(network);
  return out;
}

// For a name, a missing lookup or one made for other text counts as still looking up, with `ok`
// true. So `ok` alone does not mean that an address is known.
std::optional<WalletEntry::Badge> WalletEntry::badge() const {
  const auto typed = text();
  if (typed.empty()) return std::nullopt;
  if (isName()) {
    if (lookup_ && lookup_->name == typed && lookup_->state == Lookup::State::resolved) {
      const auto& found = lookup_->detail;
      // Keeps the first 6 and last 4 characters: a 42-character address shows as "0x1234…abcd".
      // With 10 or fewer, the two pieces would cover the whole text, so it is shown uncut.
      const std::string shortened = found.size() > 10 ? found.substr(0, 6) + "\u2026" + found.substr(found.size() - 4) : found;
      return Badge{shortened, true};
    }
    // Translator: A .eth or .sol name
    if (lookup_ && lookup_->name == typed && lookup_->state == Lookup::State::failed) return Badge{L10n("Name not found"), false};
    // Translator: A .eth or .sol name is looked up
    return Badge{L10n("Name lookup\u2026"), true};
  }
  const auto kind = family();
  if (kind == Network::Family::evm || kind == Network::Family::hyperliquid) {
    // Translator: A kind of address
    return Badge{checking_ ? L10n("EVM \u00b7 checking network\u2026") : L10n("Ethereum-style"), true};
  }
  if (kind == Network::Family::solana) return Badge{"Solana", true};
  return Badge{L10n("Not an address"), false};
}

std::optional<std::string> WalletEntry::problem() const {
  const auto typed = text();
  const bool name = isName();
  if (name && lookup_ && lookup_->state == Lookup::State::failed && lookup_->name == typed) return lookup_->detail;
  if (name) return std::nullopt;
  if (!typed.empty() && !family())
    return L10n("Vornacle can't read this address. Use 0x\u2026 (40 hex characters) or a Solana base58 address.");
  return std::nullopt;
}

// The last test is for names, whose badge is also ok while the lookup runs.
bool WalletEntry::settled() const {
  const auto shown = badge();
  if (!shown || !shown->ok || checking_) return false;
  if (!isName()) return true;
  return lookup_ && lookup_->state == Lookup::State::resolved && lookup_->name == text();
}

// Marks the network as touched, so that finishPick() leaves the trader's own choice alone. The
// mark stays even when a second toggle restores the tick; beginPick() clears it.
void WalletEntry::toggle(const Network& network) {
  touched_.insert(network);
  if (!picked_.erase(network)) picked_.insert(network);
  changed();
}

// With an empty label a typed name becomes the label in lower case, "Name.ETH" as "name.eth". A
// label that was given is kept as written.
std::optional<Wallet> WalletEntry::wallet(const std::string& label) const {
  std::string name = label;
  if (name.empty() && isName()) name = lowered(text());
  return Wallet::create(walletAddress(), std::move(name), selected());
}

std::optional<WalletEntry::LookupTask> WalletEntry::beginLookup() {
  const auto typed = text();
  // Raised before the text is judged, so that clearing the field or typing a plain address also
  // cancels a lookup under way.
  const auto mark = ++lookupMark_;
  if (!WalletName::isName(typed)) {
    if (lookup_) {
      lookup_.reset();
      changed();
    }
    return std::nullopt;
  }
  Lookup next{Lookup::State::resolving, typed, {}};
  if (lookup_ != next) {
    lookup_ = next;
    changed();
  }
  return LookupTask{typed, mark};
}

// The state test also drops a second answer with the same mark, because the first one has ended
// the resolving state.
void WalletEntry::finishLookup(std::uint64_t mark, bool ok, std::string detail) {
  if (mark != lookupMark_ || !lookup_ || lookup_->state != Lookup::State::resolving) return;
  lookup_ = Lookup{ok ? Lookup::State::resolved : Lookup::State::failed, lookup_->name, std::move(detail)};
  changed();
}

void WalletEntry::lookUpName(std::stop_token stop) {
  const auto task = beginLookup();
  if (!task) return;
  bool ok = false;
  std::string detail;
  // A missing resolver throws inside the try, so it ends as a failed lookup with a message, like
  // an error from the resolver.
  try {
    if (!readers_.resolve) throw std::runtime_error(L10n("Vornacle can't look up names right now."));
    detail = readers_.resolve(task->name, stop);
    ok = true;
  } catch (const std::exception& error) {
    detail = error.what();
  }
  if (stop.stop_requested()) return;
  finishLookup(task->mark, ok, std::move(detail));
}

// Starts afresh: earlier ticks, touches and answers are dropped and all available choices are
// ticked. The task carries its own copies of the address and networks, so a later edit does not
// change what a running check asks.
WalletEntry::PickTask WalletEntry::beginPick() {
  const auto mark = ++pickMark_;
  std::vector<Network> open;
  for (const auto& network : choices())
    if (available(network)) open.push_back(network);
  picked_ = std::set<Network>(open.begin(), open.end());
  touched_.clear();
  activity_.clear();
  answers_.clear();
  checking_ = false;
  PickTask task{walletAddress(), {}, mark};
  if (Network::familyOf(task.address) == Network::Family::evm) {
    checking_ = true;
    for (const auto& network : open)
      if (network.family() == Network::Family::evm || network.family() == Network::Family::hyperliquid)
        task.ask.push_back(network);
  }
  changed();
  return task;
}

// An empty answer still returns true, so the asking goes on. The network then has no entry, and
// finishPick() keeps its tick.
bool WalletEntry::record(std::uint64_t mark, const Network& network, std::optional<bool> answer) {
  if (mark != pickMark_) return false;
  if (answer) answers_[network] = *answer;
  return true;
}

void WalletEntry::finishPick(std::uint64_t mark) {
  if (mark != pickMark_ || !checking_) return;
  checking_ = false;
  // Answers are gathered apart and published in one go, so activity() stays empty until the check
  // ends.
  activity_ = answers_;
  // Suppose A has activity, B has none and C gave no answer: B is unticked, A and C stay. If
  // neither A nor B had activity, the ticks would stay as they are, so a new wallet keeps its
  // networks.
  const bool any = std::any_of(activity_.begin(), activity_.end(), [](const auto& entry) { return entry.second; });
  if (any) {
    for (const auto& network : choices()) {
      if (!available(network) || touched_.contains(network)) continue;
      const auto found = activity_.find(network);
      if (found == activity_.end()) continue;
      if (found->second)
        picked_.insert(network);
      else
        picked_.erase(network);
    }
  }
  changed();
}

void WalletEntry::pickNetworks(std::stop_token stop) {
  const auto task = beginPick();
  if (task.ask.empty()) {
    finishPick(task.mark);
    return;
  }
  for (const auto& network : task.ask) {
    auto answer = readers_.activity ? readers_.activity(task.address, network, stop) : std::nullopt;
    // A superseded run leaves without finishing, because `checking_` and the ticks then belong to
    // the newer pick.
    if (stop.stop_requested() || !record(task.mark, network, answer)) return;
  }
  finishPick(task.mark);
}

namespace EtherscanPlans {

// The first list holds the networks in the free-key set, the second all the others; both keep the
// order of the input.
std::pair<std::vector<Network>, std::vector<Network>> split(const std::vector<Network>& networks) {
  std::pair<std::vector<Network>, std::vector<Network>> out;
  for (const auto& network : networks) {
    if (EVMSource::freeKey().contains(network.id()))
      out.first.push_back(network);
    else
      out.second.push_back(network);
  }
  return out;
}

// Gives one sentence per group that has networks, joined by a space, and an empty string for an
// empty list.
std::string line(const std::vector<Network>& networks) {
  const auto [free, paid] = split(networks);
  std::string out;
  if (!free.empty()) out = L10n("Vornacle needs a free Etherscan key to read %@.", {Fmt::conjunction(namesOf(free))});
  if (!paid.empty()) {
    if (!out.empty()) out += " ";
    out += L10n("Vornacle needs a paid Etherscan plan to read %@.", {Fmt::conjunction(namesOf(paid))});
  }
  return out;
}

}  // namespace EtherscanPlans

}  // namespace qx::app
