/*
 * Turns the state of a running review into one sentence for the trader. A read in trouble comes
 * first, then the current step decides, and only the reading step looks further into the single
 * reads. The scans take the first match in list order, so the order of the reads decides which one
 * is shown.
 */
#include "Records/ReviewProgress.h"

#include <algorithm>
#include <type_traits>

#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"

namespace qx {
namespace {

// Joins several lambdas into one visitor by inheriting every call operator.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets the compiler deduce the base types from the lambdas in the braces.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Reads that are waiting, cached, skipped or finished are passed over. With a cached, a listing
// and a fetching read in that order, the line speaks of the listing one.
std::string readingLine(const std::vector<ReviewProgress::Read>& reads) {
  using Read = ReviewProgress::Read;
  for (const Read& read : reads) {
    if (const auto* fetching = std::get_if<Read::Fetching>(&read.state)) {
      // Translator: A network's name, then how many transactions are read of how many.
      return L10n("Reading %@ transactions: %@ of %@…", {read.network.name(), fetching->done, fetching->of});
    }
    if (std::holds_alternative<Read::Started>(read.state)) {
      // Translator: A wallet's name, then a network's name.
      return L10n("Vornacle reads %@ on %@…", {read.wallet, read.network.name()});
    }
    if (std::holds_alternative<Read::Listing>(read.state)) {
      // Translator: The placeholder is a network's name.
      return L10n("Finding %@ transactions…", {read.network.name()});
    }
  }
  return L10n("Reading your wallets…");
}

}  // namespace

std::string ReviewProgress::Read::id() const { return network.id() + "|" + address; }

// Only an absent note gets the stock text; an empty note is kept as the reason.
ReviewProgress::Read::Skipped ReviewProgress::Read::unavailable(const std::optional<std::string>& note) {
  return Skipped{note ? *note : L10n("not available")};
}

std::string ReviewProgress::line() const {
  if (auto met = trouble()) return std::move(*met);
  // There is no catch-all lambda, so a new step type fails to compile until it has a sentence
  // here.
  return std::visit(
      Overloaded{
          [](const Fees& s) {
            return Inflection::inflected("Reading L1 fees for ^[%lld transaction](inflect: true)…", {s.transactions});
          },
          [](const Pricing& s) {
            return Inflection::inflected("Looking up prices for ^[%lld transaction](inflect: true)…", {s.transactions});
          },
          [](const Naming& s) {
            return Inflection::inflected("Looking up names for ^[%lld token](inflect: true)…", {s.tokens});
          },
          [](const Paths& s) {
            const std::string first =
                Inflection::inflected("Reading price history for ^[%lld trade](inflect: true)…", {s.trades});
            // Without a total the counts are left out. With 3 trades and 2 of 5 read, the English
            // line ends in "2 of 5 done".
            if (s.of == 0) return first;
            // Translator: A progress line, then how many of the trades' price histories are read of how many.
            return L10n("%@ %@ of %@ done", {first, s.done, s.of});
          },
          [](const Linking& s) {
            return Inflection::inflected("Tracing where ^[%lld position](inflect: true) went…", {s.positions});
          },
          [this](const Reading&) { return readingLine(reads); },
          [](const Matching&) { return L10n("Finding swaps…"); },
          [](const Context&) { return L10n("Looking up prices before and after each trade…"); },
          [](const TokenAges&) { return L10n("Checking token ages…"); },
          [](const Market&) { return L10n("Reading pools, sellers, and market context around each trade…"); },
          [](const Checking&) { return L10n("Analyzing your trades…"); },
          [](const Testing&) { return L10n("Checking each rule…"); },
      },
      step);
}

std::optional<std::string> ReviewProgress::trouble() const {
  for (const Read& read : reads)
    if (read.trouble) return read.trouble;
  return std::nullopt;
}

// Ignores the step and looks for fetching reads alone, so its counts can belong to a later read
// than the one line() names, for instance when a listing read stands before it.
std::optional<std::pair<std::int64_t, std::int64_t>> ReviewProgress::fetching() const {
  for (const Read& read : reads) {
    if (const auto* state = std::get_if<Read::Fetching>(&read.state)) return std::pair{state->done, state->of};
  }
  return std::nullopt;
}

}  // namespace qx
