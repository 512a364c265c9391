#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Records/Vault.h"

namespace qx {

class EVMSource;

/// What the trader's multisig app needs to grant the trading wallet its daily limit, and
/// what a Safe says back. The system holds no key and sends nothing: it prepares the Safe's
/// calls (as a Transaction Builder file) or the values of the Squads spending-limit form.
/// Every vault is held to the record's checks again before its addresses go anywhere.
namespace VaultRequests {

/// One day, in minutes: the reset period written into the allowance.
inline constexpr std::int64_t dayMinutes = 1440;

/// The Safe allowance module and the USDC token by EVM chain id.
const std::map<std::int64_t, std::string>& allowanceModules();
const std::map<std::int64_t, std::string>& usdcTokens();

/// The networks a Safe allowance can be set up on, in catalogue order.
std::vector<Network> safeNetworks();

/// One contract call of a Safe request.
struct Call {
  struct Input {
    std::string type;
    std::string name;
    std::string value;
    bool operator==(const Input&) const = default;
  };
  std::string to;
  std::string name;
  std::vector<Input> inputs;
  /// The selector and one ABI word per input.
  std::string data() const;
  bool operator==(const Call&) const = default;
};

/// One ABI word: an "0x" text's digits lower-cased, else an unsigned decimal (0 when it is
/// not one) in hexadecimal; padded on the left to 64 characters.
std::string abiWord(const std::string& value);
/// The words of a call's result, each its last 16 hexadecimal digits as a number.
std::vector<double> resultWords(const std::string& result);

/// What a Safe's allowance module says about the trading wallet.
struct SafeState {
  bool enabled{};
  double perDay{};
  double spent{};
  std::int64_t resetMinutes{};
  bool delegate{};
  bool operator==(const SafeState&) const = default;
};

/// The address holds no contract that answers as a Safe.
class NotASafe : public std::runtime_error {
 public:
  NotASafe();
};

/// The calls that give the trading wallet `perDay` USDC a day: enabling the module and
/// adding the delegate unless known done, then the allowance. None for a vault that is not
/// a valid Safe record, a network without the module, or a limit the vault refuses.
std::optional<std::vector<Call>> safeCalls(const Vault& vault, double perDay, std::optional<bool> enabled,
                                           std::optional<bool> delegate);
/// The Transaction Builder file of `calls` (UTF-8 JSON, keys sorted); none for a network
/// without a chain id, an invalid record or a refused limit.
std::optional<std::string> safeFile(const std::vector<Call>& calls, const Vault& vault, double perDay, Date now);

/// How `readSafe` reaches the chain: one read-only contract call, "0x" and the bytes.
using EthCall = std::function<std::string(const std::string& to, const std::string& data, const Network& network)>;
/// The module's state for the trading wallet; none where `safeCalls` gives none. Throws
/// NotASafe when the address holds no code, and the reader's errors unchanged.
std::optional<SafeState> readSafe(const Vault& vault, const EthCall& call);
std::optional<SafeState> readSafe(const Vault& vault, const EVMSource& evm);

/// The Squads spending-limit form, field by field; none for a vault that is not a valid
/// Squads record or a refused limit.
std::optional<std::vector<std::pair<std::string, std::string>>> squadsValues(const Vault& vault, double perDay);

}  // namespace VaultRequests
}  // namespace qx
