#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.h"
#include "Foundation/Estimate.h"
#include "Foundation/Network.h"

namespace qx {

/// The field studies: what other wallets' buys of comparable tokens did afterwards, set
/// against the trader's own trade types. Holds the records of a study, its saved file and
/// the names under which the Dune tables know each network (which the control trades of
/// the trade reports share).
namespace Field {

/// The most tokens one question asks the field for.
inline constexpr std::int64_t maxEntries = 400;

/// One span of time.
struct Window {
  Date from{};
  Date to{};

  friend bool operator==(const Window&, const Window&) = default;
};

/// One question of a study: one trade type, asked on one chain.
struct Ask {
  std::string type{};    // the trade type's id with its network; also the question's id
  std::string letter{};  // the trade type's letter
  std::string text{};    // the type's conditions as rule text
  std::string chain{};   // the Dune chain name of the question's network
  std::vector<Window> windows{};  // when the field's buys must have happened, by `from`
  std::optional<double> ageMin{};  // seconds
  std::optional<double> ageMax{};
  std::optional<std::int64_t> lineMin{};  // place in the token's line of buyers
  std::optional<std::int64_t> lineMax{};
  double horizon{};  // seconds after the buy the field's prices are followed
  std::vector<std::string> dropped{};  // conditions the question cannot carry, as rule text

  const std::string& id() const { return type; }

  friend bool operator==(const Ask&, const Ask&) = default;
};

/// One token the field bought, with its price path: each point is [seconds after `at`,
/// price]. Only ratios of one entry's prices are used, so the price unit is free.
struct Entry {
  std::string token{};
  Date at{};
  std::vector<std::vector<double>> points{};

  friend bool operator==(const Entry&, const Entry&) = default;
};

/// A saved study, valid for exactly the wallets it was made for.
struct File {
  std::vector<std::string> wallets{};  // sorted by plain text comparison
  Date madeAt{};
  std::vector<Ask> asks{};  // in the order they were asked
  std::map<std::string, std::vector<Entry>> entries{};  // by question `type`

  File() = default;
  /// Stores the wallets sorted; the rest as given.
  File(std::vector<std::string> wallets, Date madeAt, std::vector<Ask> asks,
       std::map<std::string, std::vector<Entry>> entries);

  friend bool operator==(const File&, const File&) = default;
};

/// A sample of results (returns as fractions of cost) with the bootstrap range of its mean.
struct Spread {
  std::int64_t n{};
  double mean{};
  double low{};
  double high{};

  friend bool operator==(const Spread&, const Spread&) = default;
};

/// The comparison of one question.
struct Result {
  std::string type{};  // the question's type; also the result's id
  std::string letter{};
  std::string text{};
  Spread blind{};  // the field's entries traded blindly with the trader's exits
  Spread own{};    // the trader's own trades of that type with the same exits
  std::optional<Estimate> gap{};  // own − blind, with its range
  std::vector<std::string> dropped{};
  double horizon{};
  std::vector<std::string> exits{};  // names of the exit rules applied

  const std::string& id() const { return type; }

  friend bool operator==(const Result&, const Result&) = default;
};

/// The Dune chain name of a network: "solana"; the five EVM networks from ethereum to
/// polygon under their own ids; "bnb" for bsc; "avalanche_c" for avalanche; none for
/// Hyperliquid and the import venues.
std::optional<std::string> duneChain(const Network& network);

/// Whether the text is one of the chain names `duneChain` gives.
bool isDuneChain(std::string_view chain);

// The file's coding; dates follow the current date form (the file counts from 2001).
void to_json(nlohmann::json& out, const Window& window);
void from_json(const nlohmann::json& in, Window& window);
void to_json(nlohmann::json& out, const Ask& ask);
void from_json(const nlohmann::json& in, Ask& ask);
void to_json(nlohmann::json& out, const Entry& entry);
void from_json(const nlohmann::json& in, Entry& entry);
void to_json(nlohmann::json& out, const File& file);
void from_json(const nlohmann::json& in, File& file);

}  // namespace Field
}  // namespace qx

template <>
struct std::hash<qx::Field::Window> {
  std::size_t operator()(const qx::Field::Window& window) const noexcept;
};
