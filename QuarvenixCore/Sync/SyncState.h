#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Sync/SyncItem.h"
#include "Sync/SyncLog.h"

namespace qx {

class SavedState;

/// What of the trader's state travels between this computer and the paired phone, under
/// which sync keys and in which bytes, and how it comes back into the settings. Keeps no
/// state; its callers run on the main thread and hand it the log and the store one call at
/// a time.
///
/// The keys: "wallet/" + address, "rule/" + id, "choice/" + rule key, "note/" + trip id,
/// "plan/" and "stamp/" + the plan's UUID, "stop/today", "day/" and "body/" + day,
/// "pref/keepLooks", "pref/vault", "looks/" + key, "leftout/" + an asset's saved key, and
/// the secret "key/etherscan" and "key/solana-rpc". Every JSON value is compact with its
/// object keys sorted and dates counted from 2001-01-01.
namespace SyncState {

/// The names of the two connection values that are synced, in this order.
inline constexpr std::array<std::string_view, 2> apiKeys{"etherscan", "solana-rpc"};

/// Sync keys of settings that decide what this computer reads, signs or runs, or where it
/// sends the trader's data: the Solana node it reads, the vault whose trades it signs, the
/// Shortcuts run when a stop starts and ends, and the local model server's address. A paired
/// phone must not change them on its own: `screen` holds such a change back from the log
/// until the trader answers it. Sorted.
inline constexpr std::array<std::string_view, 5> confirmKeys{"key/solana-rpc", "pref/endShortcut", "pref/localModelURL",
                                                             "pref/stopShortcut", "pref/vault"};
bool needsConfirmation(std::string_view key);

/// The phone's items of one exchange, split: those merged at once, and those held for the
/// trader (under `confirmKeys`, newer than the log's item and changing its value), one per
/// key, the newest kept, in key order. Items the log would drop (older ones, ones stamped
/// more than a day ahead) are left to `merge`, which drops them.
struct Screened {
  std::vector<SyncItem> merge{};
  std::vector<SyncItem> held{};
};
Screened screen(const SyncLog& log, const std::vector<SyncItem>& received, Date now);

/// The trader's answer to a held item, written into `log` so that it reaches the phone as
/// any change does: the clock first moves past the item's stamp, then an accepted item's
/// value, or on a refusal the log's own value of the key (a deletion when it has none), is
/// stamped anew as this computer's change, newer than the phone's. Returns the item written.
SyncItem answer(SyncLog& log, const SyncItem& held, bool accepted, Date now);

/// The values this computer offers: the bytes by sync key, and the key prefixes of the
/// sources whose stored value could not be read (wholly or in part). Such a source is kept
/// out of the exchange until it reads again: what of it reads is offered, but `record`
/// writes no deletion under its prefix, since what looks gone may only be unreadable here.
struct Values {
  std::map<std::string, SyncItem::Bytes> items{};
  std::set<std::string> withheld{};
};

/// The synced settings and records flattened into sync keys. `keys` maps connection names
/// to their texts; only the names of `apiKeys` with a text that is not empty are taken.
Values current(const SavedState& saved, const std::map<std::string, std::string>& keys);

/// Writes into `log` every value whose bytes differ from the log's (in key order), then a
/// deletion for every live key of the log that `values` no longer holds and whose stored
/// bytes still read as what its source writes (in key order), leaving withheld prefixes
/// alone. Returns the items written, in that order. Throws ClockError for a time without
/// a stamp.
std::vector<SyncItem> record(const Values& values, SyncLog& log, Date now);

/// Whether `record` may delete the live `key` holding `bytes` that this side no longer
/// offers: only when the bytes read as the value the key's source writes, so an item this
/// side cannot read (a newer version's, a key it does not know) is never deleted here.
bool deletable(std::string_view key, const SyncItem::Bytes& bytes);

struct Applied {
  /// Both names of `apiKeys`: the text of the live "key/" item, or none when the log has
  /// none or its bytes are not UTF-8.
  std::map<std::string, std::optional<std::string>> keys{};
};

/// Writes the log's live items into the settings, whole collection by whole collection,
/// skipping items that do not read (a rule that does not read is kept as a raw entry when
/// it is one JSON object with a text "id"; anything else is left out).
Applied apply(const SyncLog& log, SavedState& saved);

}  // namespace SyncState
}  // namespace qx
