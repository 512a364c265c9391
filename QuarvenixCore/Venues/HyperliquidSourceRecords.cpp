/*
 * Decodes the venue's JSON replies into the reader's records, throwing on the first member that
 * does not fit. The larger records are built in a local and moved out at the end, so a failed read
 * leaves the caller's object as it was. Nested records are decoded by calling the overload for the
 * inner type, and the spot metadata goes through one shared list helper.
 */
#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"
#include "Venues/HyperliquidSource.h"

namespace qx {

using namespace json_coding;

void from_json(const nlohmann::json& json, HyperliquidSource::Fill& fill) {
  HyperliquidSource::Fill read;
  read.coin = text(json, "coin");
  read.px = text(json, "px");
  read.sz = text(json, "sz");
  read.side = text(json, "side");
  read.time = integer(json, "time");
  read.dir = text(json, "dir");
  read.hash = text(json, "hash");
  read.fee = text(json, "fee");
  read.feeToken = text(json, "feeToken");
  read.tid = integer(json, "tid");
  fill = std::move(read);
}

void from_json(const nlohmann::json& json, HyperliquidSource::LedgerUpdate::Delta& delta) {
  HyperliquidSource::LedgerUpdate::Delta read;
  read.type = text(json, "type");
  read.token = optionalText(json, "token");
  read.amount = optionalText(json, "amount");
  read.user = optionalText(json, "user");
  read.destination = optionalText(json, "destination");
  read.sourceDex = optionalText(json, "sourceDex");
  read.destinationDex = optionalText(json, "destinationDex");
  // Kept apart from the text members because absent and false are different here, although the
  // staking conversion treats them alike.
  if (const auto* value = optionalMember(json, "isDeposit")) read.isDeposit = toBool(*value, "isDeposit");
  read.usdcValue = optionalText(json, "usdcValue");
  delta = std::move(read);
}

void from_json(const nlohmann::json& json, HyperliquidSource::LedgerUpdate& update) {
  HyperliquidSource::LedgerUpdate read;
  read.time = integer(json, "time");
  read.hash = text(json, "hash");
  from_json(member(json, "delta"), read.delta);
  update = std::move(read);
}

// Writes straight into the target, so a bad index leaves the name already set. In the metadata
// read that element belongs to a local list, which is dropped with the exception.
void from_json(const nlohmann::json& json, HyperliquidSource::Meta::Token& token) {
  token.name = text(json, "name");
  token.index = integer(json, "index");
}

void from_json(const nlohmann::json& json, HyperliquidSource::Meta::Pair& pair) {
  HyperliquidSource::Meta::Pair read;
  read.name = text(json, "name");
  const auto& tokens = member(json, "tokens");
  // Needed because nlohmann::json also lets a loop run over other kinds: null would pass as an
  // empty list and an object would yield its values.
  if (!tokens.is_array()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected \"tokens\" to be an array.");
  for (const auto& index : tokens) read.tokens.push_back(toInt(index, "tokens"));
  pair = std::move(read);
}

namespace {
// `from_json` depends on T, so argument-dependent lookup picks the overload for the element type.
// One bad element fails the whole list.
template <class T>
std::vector<T> listOf(const nlohmann::json& json, std::string_view key) {
  const auto& list = member(json, key);
  if (!list.is_array())
    throw DecodingError(DecodingError::Case::typeMismatch, "Expected \"" + std::string(key) + "\" to be an array.");
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& element : list) {
    requireObject(element, key);
    from_json(element, out.emplace_back());
  }
  return out;
}
}  // namespace

void from_json(const nlohmann::json& json, HyperliquidSource::Meta& meta) {
  HyperliquidSource::Meta read;
  read.tokens = listOf<HyperliquidSource::Meta::Token>(json, "tokens");
  read.universe = listOf<HyperliquidSource::Meta::Pair>(json, "universe");
  meta = std::move(read);
}

void from_json(const nlohmann::json& json, HyperliquidSource::Candle& candle) {
  candle.t = integer(json, "t");
  candle.c = text(json, "c");
}

}  // namespace qx
