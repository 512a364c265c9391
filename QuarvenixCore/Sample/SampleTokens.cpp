/*
 * Makes sample tokens with an address and a symbol, and gives Solana movements a breakdown of
 * their costs. newToken appends to the caller's vector and returns an index, which stays usable
 * when the vector grows, as a reference would not. Addresses are drawn from the generator passed
 * in, so an added or dropped call shifts whatever is drawn after it. solanaCosts takes no
 * generator and works from the movement alone.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Stats.h"
#include "Records/Venue.h"
#include "Sample/Sample.h"
#include "Sample/SampleDraws.h"

namespace qx {

namespace {

constexpr std::array<std::string_view, 12> kBaseSymbols = {
    "BUOY", "KELP", "ANCHOR", "LOBSTA", "PELICAN", "SANDY", "DRIFT", "REEF", "CORAL", "WAVY", "SURFY", "CLAMBAKE"};

constexpr std::array<std::string_view, 101> kSolanaSymbols = {
    "GLORP",    "WIFFLE",   "ZAPCAT",  "BORKO",    "MOONSHOE", "TURBOFROG", "SNEK",    "PUDGE",   "HONK",
    "YEETO",    "BLOOP",    "CHONKY",  "SKRIMP",   "WOBBLE",   "FROGGO",    "NOODL",   "BEANS",   "GRUMP",
    "SPLORT",   "ZOOMER",   "KRILL",   "DUCKO",    "PEBBLE",   "MUNCH",     "SQUONK",  "JELLO",   "FIZZ",
    "GOBLO",    "LOAFY",    "PIXL",    "SLURP",    "WIGGLE",   "TATER",     "CLAMMY",  "NUGGO",   "BLEEP",
    "SNOOT",    "GUPPY",    "CRUMB",   "DORKY",    "FLUFF",    "PLONK",     "QUACKO",  "RIZZO",   "WOMP",
    "ZONK",     "BAGZ",     "HOOPLA",  "SPROING",  "KAZOO",    "MEEP",      "BONGO",   "WAFFL",   "GIZMO",
    "PUFFIN",   "TOOTS",    "ZIGGY",   "BLORB",    "MUFFO",    "SNORK",     "TWINKO",  "GLIMMER", "PORKCHOP",
    "DINGUS",   "FLOOF",    "SPANGLE", "WOOLY",    "BUMBLE",   "CHIRP",     "DOODLE",  "FIDGET",  "GOOBER",
    "HUMBUG",   "JIGGLE",   "LUMPY",   "NIBBLE",   "OINKO",    "PIFFLE",    "QUIRK",   "RUMBLE",  "SQUIGGLE",
    "TOFFEE",   "VROOM",    "WHIMSY",  "YODEL",    "ZESTY",    "BOINK",     "CLUNK",   "DRIZZLE", "FLAPJACK",
    "GRIZZLE",  "HICCUP",   "JUMBO",   "LOLLY",    "MOPSY",    "PADDLE",    "RASCAL",  "SCOOTER", "TUMBLE",
    "WAGGLE",   "ZIPPY"};

// Amounts in the native coin, like a movement's fee and its "native" delta; the tip share is a
// fraction of the fee above the base.
constexpr double kBaseFee = 0.000005;
constexpr double kAccountRent = 0.00203928;
constexpr double kTipShare = 0.4;
constexpr std::string_view kTipAccount = "96gYZGLnJYVFmbjzopPSU6QiEV5fGqZNyN9nmNhvrZU5";

}  // namespace

std::size_t Sample::newToken(const Network& network, std::vector<Token>& tokens, SplitMix64& generator) {
  const auto count = static_cast<std::size_t>(
      std::count_if(tokens.begin(), tokens.end(), [&](const Token& token) { return token.network == network; }));
  return newToken(network, count, tokens, generator);
}

// The count must be the number of this network's tokens already made: it alone picks the symbol,
// so a repeated count gives a repeated symbol.
std::size_t Sample::newToken(const Network& network, std::size_t count, std::vector<Token>& tokens,
                             SplitMix64& generator) {
  const bool solana = network == Network::solana();
  Token token;
  token.network = network;
  token.address = solana ? sample_draws::solanaAddress(generator) : sample_draws::evmAddress(generator);
  const std::span<const std::string_view> table =
      solana ? std::span<const std::string_view>(kSolanaSymbols) : std::span<const std::string_view>(kBaseSymbols);
  token.symbol = std::string(table[count % table.size()]);
  // After the table has been used once, a number keeps symbols distinct: Base count 12 gives
  // "BUOY2", and count 25 gives "KELP3" (25 % 12 = 1, 25 / 12 + 1 = 3).
  if (count >= table.size()) token.symbol += std::to_string(count / table.size() + 1);
  tokens.push_back(std::move(token));
  return tokens.size() - 1;
}

Movement Sample::solanaCosts(Movement movement, bool opening, bool onCurve) {
  if (movement.network != Network::solana()) return movement;
  // About two in five made-up transactions pay a tip, chosen by the id so that the same
  // movement is always dressed alike.
  const std::uint64_t hash = Stats::seed(movement.txID);
  // Expects a fee above kBaseFee. A fee of 0.001005 leaves 0.001 above the base, so a tip would be
  // 0.0004.
  const double tip = hash % 5 <= 1 ? kTipShare * (movement.fee - kBaseFee) : 0;
  const double rent = opening ? -kAccountRent : kAccountRent;

  // The tip moves out of the fee and into the native delta, so the total paid stays the same. This
  // must come before costs.priority is set, which reads the reduced fee: base, priority and tip
  // then add up to the fee passed in.
  movement.fee -= tip;
  movement.deltas["native"] += rent - tip;
  movement.sentTo.reset();
  movement.receivedFrom.reset();
  movement.peersRead.reset();
  movement.drawnFrom.reset();
  movement.block.reset();
  movement.feeAsset.reset();
  movement.tried.reset();
  movement.values.reset();
  movement.programs = std::vector<std::string>{
      std::string(venueProgramId(onCurve ? Venue::pumpCurve : Venue::pumpSwap))};
  Costs costs;
  costs.base = kBaseFee;
  costs.priority = movement.fee - kBaseFee;
  costs.rentPaid = opening ? kAccountRent : 0;
  costs.rentRefunded = opening ? 0 : kAccountRent;
  costs.rentOther = 0;
  if (tip > 0) costs.paidTo = {{std::string(kTipAccount), tip}};
  costs.unnamed = std::nullopt;
  costs.l1 = 0;
  movement.costs = std::move(costs);
  return movement;
}

double Sample::uniform(SplitMix64& generator, double lo, double hi) { return Stats::uniform(generator, lo, hi); }

Date Sample::closeDay(const Trade& trade, const Calendar& calendar) { return calendar.startOfDay(trade.close()); }

void Sample::byClose(std::vector<Trade>& trades) {
  // Stable, so trades that close at the same moment keep their order and the result is repeatable.
  std::stable_sort(trades.begin(), trades.end(), [](const Trade& a, const Trade& b) { return a.close() < b.close(); });
}

}  // namespace qx
