/*
 * Derives ids, directions, drawdowns and totals from money movements, and hashes the records built
 * on them. The hashes nest: a finding's hash walks its tranches, and each tranche starts from the
 * hash of its flow. Doubles go through hashDouble and optional values put a presence flag first,
 * which keeps the hashes in step with the defaulted comparisons. A field added to one of these
 * structs joins its comparison by itself but reaches the hash only when mixed in here.
 */
#include "Records/CashFlow.h"

#include <bit>
#include <cstdint>
#include <string>


namespace qx {
namespace {

// Shifting the seed into itself makes the result depend on order, so swapping qty and usd normally
// gives another hash.
void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// An absent value hashes a presence flag only; a present one the flag and then the value.
void mixOptional(std::size_t& seed, const std::optional<double>& value) {
  mix(seed, value ? 1 : 0);
  if (value) mix(seed, hashDouble(*value));
}

double sumUSD(const std::vector<Tranche>& tranches) {
  double sum = 0;
  for (const Tranche& tranche : tranches) sum += tranche.flow.usd;
  return sum;
}

double sumNow(const std::vector<Tranche>& tranches) {
  double sum = 0;
  for (const Tranche& tranche : tranches) sum += tranche.valueNow;
  return sum;
}

}  // namespace

std::size_t hashDouble(double value) noexcept {
  // 0 and -0 differ in their bits but compare equal, so hashing the bits alone would give equal
  // records different hashes.
  return std::hash<std::uint64_t>{}(value == 0 ? 0 : std::bit_cast<std::uint64_t>(value));
}

std::string_view toString(CashFlow::Kind kind) {
  switch (kind) {
    case CashFlow::Kind::deposit:
      return "deposit";
    case CashFlow::Kind::withdrawal:
      return "withdrawal";
    case CashFlow::Kind::positionIn:
      return "positionIn";
    case CashFlow::Kind::positionOut:
      return "positionOut";
    case CashFlow::Kind::opening:
      return "opening";
    case CashFlow::Kind::unseenIn:
      return "unseenIn";
    case CashFlow::Kind::unseenOut:
      // The last kind leaves the switch for the return below, so every path returns a text.
      break;
  }
  return "unseenOut";
}

// Without an asset the text still ends in '|'. Amounts are no part of it, so two flows of one
// transaction with the same kind and asset share an id.
std::string CashFlow::id() const {
  std::string text = network.id();
  text += '|';
  text += txID;
  text += '|';
  text += toString(kind);
  text += '|';
  if (asset) text += asset->address;
  return text;
}

bool CashFlow::isIn() const {
  return kind == Kind::deposit || kind == Kind::positionIn || kind == Kind::opening || kind == Kind::unseenIn;
}

// With navpuIn 1.25 and lowest 1.0 this gives -0.2; the guard avoids dividing by zero.
double Tranche::drawdown() const { return navpuIn > 0 ? lowest / navpuIn - 1 : 0; }

double ReloadFinding::reloadIn() const { return sumUSD(reloads); }
double ReloadFinding::reloadNow() const { return sumNow(reloads); }
double ReloadFinding::calmIn() const { return sumUSD(calm); }
double ReloadFinding::calmNow() const { return sumNow(calm); }

}  // namespace qx

std::size_t std::hash<qx::CashFlow>::operator()(const qx::CashFlow& flow) const noexcept {
  std::size_t seed = flow.network.idHash();
  qx::mix(seed, std::hash<std::string>{}(flow.txID));
  qx::mix(seed, qx::hashDouble(flow.time));
  qx::mix(seed, flow.asset ? 1 : 0);
  if (flow.asset) qx::mix(seed, std::hash<qx::AssetID>{}(*flow.asset));
  qx::mix(seed, qx::hashDouble(flow.qty));
  qx::mix(seed, qx::hashDouble(flow.usd));
  qx::mix(seed, static_cast<std::size_t>(flow.kind));
  qx::mix(seed, flow.counterparty ? 1 : 0);
  if (flow.counterparty) qx::mix(seed, std::hash<std::string>{}(*flow.counterparty));
  qx::mix(seed, std::hash<qx::CashSource>{}(flow.source));
  qx::mix(seed, flow.removed ? 1 : 0);
  return seed;
}

std::size_t std::hash<qx::Tranche>::operator()(const qx::Tranche& tranche) const noexcept {
  std::size_t seed = std::hash<qx::CashFlow>{}(tranche.flow);
  for (double value : {tranche.navpuIn, tranche.units, tranche.unitsLeft, tranche.paidOut, tranche.valueNow,
                       tranche.lowest})
    qx::mix(seed, qx::hashDouble(value));
  qx::mixOptional(seed, tranche.sinceTrigger);
  qx::mixOptional(seed, tranche.week);
  qx::mix(seed, tranche.isReload ? 1 : 0);
  return seed;
}

std::size_t std::hash<qx::NAVPoint>::operator()(const qx::NAVPoint& point) const noexcept {
  std::size_t seed = qx::hashDouble(point.time);
  qx::mix(seed, qx::hashDouble(point.nav));
  qx::mixOptional(seed, point.navpu);
  return seed;
}

std::size_t std::hash<qx::ReloadFinding>::operator()(const qx::ReloadFinding& finding) const noexcept {
  std::size_t seed = qx::hashDouble(finding.window);
  qx::mixOptional(seed, finding.loss);
  for (const auto* list : {&finding.reloads, &finding.calm}) {
    // The size marks where each list begins: one tranche in reloads mixes 1, its hash, 0, while
    // the same one in calm mixes 0, 1, its hash.
    qx::mix(seed, list->size());
    for (const qx::Tranche& tranche : *list) qx::mix(seed, std::hash<qx::Tranche>{}(tranche));
  }
  qx::mixOptional(seed, finding.chance);
  qx::mix(seed, finding.spec ? 1 : 0);
  if (finding.spec) qx::mix(seed, std::hash<qx::RuleSpec>{}(*finding.spec));
  qx::mixOptional(seed, finding.weekLoss);
  return seed;
}
