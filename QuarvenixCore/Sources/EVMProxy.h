#pragma once

// Single questions to the EVM explorer: one transaction, address, token or moment per read,
// each through the explorer reader's request routine (pacing, retries, endpoint and key).

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Network.h"
#include "Sources/EVMSource.h"

namespace qx {

/// One event log as the explorer gives it.
struct EVMLog {
  std::string address;              ///< emitting contract, lower-cased
  std::vector<std::string> topics;  ///< as the explorer gave them
  std::string data = "0x";
  std::optional<std::int64_t> block;
  std::optional<std::int64_t> index;
  std::optional<std::string> txID;  ///< lower-cased
  std::optional<Date> time;

  bool operator==(const EVMLog&) const = default;
};

/// The part of a receipt the system uses.
struct EVMReceipt {
  std::optional<std::int64_t> block;
  std::vector<EVMLog> logs;
  /// The layer-1 data fee of a rollup transaction in the network's coin.
  std::optional<double> l1Fee;

  bool operator==(const EVMReceipt&) const = default;
};

/// The part of a transaction the system uses.
struct EVMTransaction {
  std::optional<std::string> to;  ///< lower-cased; absent for a contract creation
  std::string input = "0x";

  bool operator==(const EVMTransaction&) const = default;
};

namespace EVMProxy {

/// Whether the address holds contract code; none when the network cannot be read or the
/// read fails in any way. Never throws.
std::optional<bool> isContract(const EVMSource& source, const std::string& address, const Network& network,
                               std::stop_token stop = {});

/// The receipt of a transaction; none when the explorer knows none (or it is pending).
std::optional<EVMReceipt> receipt(const EVMSource& source, const std::string& hash, const Network& network,
                                  std::stop_token stop = {});

/// The target and input of a transaction; none when the explorer knows none.
std::optional<EVMTransaction> transaction(const EVMSource& source, const std::string& hash, const Network& network,
                                          std::stop_token stop = {});

/// One page of event logs of a contract, of the source's page size (1,000 by default); a
/// page that many long is full. Topic i filters topic number i. Callers page.
std::vector<EVMLog> logs(const EVMSource& source, const std::string& address,
                         const std::vector<std::optional<std::string>>& topics, std::int64_t from,
                         std::optional<std::int64_t> to, int page, const Network& network, std::stop_token stop = {});

/// The last block at or before the moment; none when the explorer finds no such block.
std::optional<std::int64_t> block(const EVMSource& source, Date at, const Network& network, std::stop_token stop = {});

/// The native balance in whole coins.
double balance(const EVMSource& source, const std::string& address, const Network& network, std::stop_token stop = {});

/// The token balance in the token's smallest units.
double tokenBalance(const EVMSource& source, const std::string& token, const std::string& holder,
                    const Network& network, std::stop_token stop = {});

/// The raw number of an account query ("module"="account"), for the balance reads.
double accountQuery(const EVMSource& source, const std::string& action, const HttpFields& items,
                    const Network& network, std::stop_token stop = {});

/// The largest number of decimals a token may have.
inline constexpr double maxDecimals = 36;

/// A token's decimals from the reply of its `decimals()` call: hex digits of either case after
/// an optional "0x", an empty rest being 0; none for any other character or above 36.
std::optional<double> decimals(std::string_view reply);

/// Asks a token contract for its decimals (`decimals()`); none when the reply makes none.
/// Throws what the contract call throws.
std::optional<double> tokenDecimals(const EVMSource& source, const std::string& token, const Network& network,
                                    std::stop_token stop = {});

/// A token's total supply in whole tokens; none on any failure. Never throws.
std::optional<double> totalSupply(const EVMSource& source, const std::string& token, const Network& network,
                                  std::stop_token stop = {});

/// A "0x" hexadecimal quantity as block numbers, log indexes and times are written; none
/// for anything else (decimal text, no prefix, too large).
std::optional<std::int64_t> hexInt(const nlohmann::json& value);

/// The query items of a log page of `pageSize` rows after the routine's own.
HttpFields logQuery(const std::string& address, const std::vector<std::optional<std::string>>& topics,
                    std::int64_t from, std::optional<std::int64_t> to, int page, int pageSize = EVMPaging{}.pageSize);

}  // namespace EVMProxy
}  // namespace qx
