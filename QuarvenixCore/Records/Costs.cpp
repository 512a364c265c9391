/*
 * Adds up, stores and hashes the costs of transactions. Summing works field by field and address
 * by address, so totals over many transactions keep who was paid. JSON writing and reading use the
 * same keys, and the optional unnamed map keeps its absent state through all three: absent and
 * empty are different values. A new field has to be added by hand to the sum, both JSON functions
 * and the hash.
 */
#include "Records/Costs.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "Foundation/HashCombine.h"
#include "Foundation/JsonCoding.h"

namespace qx {

double Costs::paid() const {
  double sum = 0;
  for (const auto& [address, amount] : paidTo) sum += amount;
  return sum;
}

namespace {

void mergeAdding(std::map<std::string, double>& into, const std::map<std::string, double>& from) {
  // operator[] starts a new address at 0, so {A: 1} plus {A: 2, B: 3} gives {A: 3, B: 3}.
  for (const auto& [address, amount] : from) into[address] += amount;
}

}  // namespace

Costs& Costs::operator+=(const Costs& other) {
  base += other.base;
  priority += other.priority;
  rentPaid += other.rentPaid;
  rentRefunded += other.rentRefunded;
  rentOther += other.rentOther;
  l1 += other.l1;
  mergeAdding(paidTo, other.paidTo);
  if (other.unnamed) {
    // An empty map is created even when the other side's is empty, so present plus absent stays
    // present whichever side has it.
    if (!unnamed) unnamed.emplace();
    mergeAdding(*unnamed, *other.unnamed);
  }
  return *this;
}

void to_json(nlohmann::json& json, const Costs& costs) {
  nlohmann::json built = nlohmann::json::object();
  built["base"] = costs.base;
  built["priority"] = costs.priority;
  built["rentPaid"] = costs.rentPaid;
  built["rentRefunded"] = costs.rentRefunded;
  built["rentOther"] = costs.rentOther;
  built["paidTo"] = costs.paidTo;
  if (costs.unnamed) built["unnamed"] = *costs.unnamed;
  built["l1"] = costs.l1;
  json_coding::assignFinite(json, std::move(built));
}

namespace {

// Null counts as mistyped here: every member but "unnamed" is required.
std::map<std::string, double> amountsByAddress(const nlohmann::json& value, std::string_view key) {
  json_coding::requireObject(value, key);
  std::map<std::string, double> amounts;
  for (const auto& [address, amount] : value.items()) amounts[address] = json_coding::toDouble(amount, key);
  return amounts;
}

}  // namespace

void from_json(const nlohmann::json& json, Costs& costs) {
  using namespace json_coding;
  requireObject(json);
  // Filled aside and moved over at the end, so a throw on a missing or mistyped member leaves
  // costs as it was.
  Costs read;
  read.base = number(json, "base");
  read.priority = number(json, "priority");
  read.rentPaid = number(json, "rentPaid");
  read.rentRefunded = number(json, "rentRefunded");
  read.rentOther = number(json, "rentOther");
  read.paidTo = amountsByAddress(member(json, "paidTo"), "paidTo");
  // contains is true for a null value, which then fails as mistyped; only a missing key reads as
  // absent.
  if (json.contains("unnamed")) read.unnamed = amountsByAddress(json.at("unnamed"), "unnamed");
  read.l1 = number(json, "l1");
  costs = std::move(read);
}

}  // namespace qx

namespace {

// Equal maps hold their entries in the same order, so an ordered walk hashes equal maps alike.
std::size_t hashAmounts(const std::map<std::string, double>& amounts) {
  std::size_t seed = amounts.size();
  for (const auto& [address, amount] : amounts) {
    seed = qx::hashCombine(seed, std::hash<std::string>{}(address));
    seed = qx::hashCombine(seed, std::hash<double>{}(amount));
  }
  return seed;
}

}  // namespace

std::size_t std::hash<qx::Costs>::operator()(const qx::Costs& costs) const noexcept {
  std::hash<double> number;
  std::size_t seed = 0;
  for (double value : {costs.base, costs.priority, costs.rentPaid, costs.rentRefunded, costs.rentOther, costs.l1})
    seed = qx::hashCombine(seed, number(value));
  seed = qx::hashCombine(seed, hashAmounts(costs.paidTo));
  // Adding 1 tells an empty map, hashed as 0 + 1, from an absent one, hashed as 0.
  seed = qx::hashCombine(seed, costs.unnamed ? hashAmounts(*costs.unnamed) + 1 : 0);
  return seed;
}
