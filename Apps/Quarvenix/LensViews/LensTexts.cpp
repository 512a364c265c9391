#include "LensViews/LensTexts.h"

#include "LensViews/FeesLens.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include "Foundation/Fmt.h"
#include "Foundation/HalfCent.h"
#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Theme/Display.h"

namespace qx::app {

std::string leakLine(const Insight& insight) {
  const std::string cost = Display::usd(-insight.impactUSD.value_or(0));
  if (!insight.network) return L10n("%@. Cost: %@.", {insight.title, cost});
  // A loss pattern, its network, and what it cost
  return L10n("%@ on %@. Cost: %@.", {insight.title, insight.network->name(), cost});
}

std::string rowTitle(const AttemptReport::Row& row) {
  // Trades whose first buy completed the first time
  if (row.tries == 0) return L10n("No tries");
  // Trades whose first buy came after 3 or more buys that did not complete
  if (row.tries == 3) return L10n("3 or more tries");
  return Display::inflected("^[%lld try](inflect: true)", {row.tries});
}

std::string shortAddress(std::string_view address) {
  // Cut by characters, so an address that is not plain ASCII still gives whole characters.
  const auto characters = graphemes(address);
  const std::size_t n = characters.size();
  std::string head;
  std::string tail;
  for (std::size_t i = 0; i < std::min<std::size_t>(4, n); ++i) head.append(characters[i]);
  for (std::size_t i = n > 4 ? n - 4 : 0; i < n; ++i) tail.append(characters[i]);
  return head + "\u2026" + tail;
}

std::string rolesText(const KnownSellers::Wallet& wallet) {
  std::string out;
  auto add = [&](KnownSellers::Role role, std::string phrase) {
    if (!wallet.roles.contains(role)) return;
    if (!out.empty()) out += ", ";
    out += phrase;
  };
  // A wallet's role beside a losing trade
  add(KnownSellers::Role::creator, L10n("made the token"));
  // A wallet's role beside a losing trade: it sent the token's creator its first coins
  add(KnownSellers::Role::funder, L10n("funded the maker"));
  // A wallet's role beside a losing trade
  add(KnownSellers::Role::soldNear, L10n("sold into your buy"));
  // A wallet's role beside a losing trade: it bought beside you and sold while you held
  add(KnownSellers::Role::leftEarly, L10n("sold before you"));
  return out;
}

std::string sealWhere(const Seal& seal) {
  switch (seal.state.kind) {
    // A seal kept only on this computer
    case Seal::State::Kind::local: return L10n("on this computer only");
    // A seal that the timestamp servers have, before a Bitcoin block holds it
    case Seal::State::Kind::pending: return L10n("not in Bitcoin yet");
    case Seal::State::Kind::anchored: {
      UErrorCode status = U_ZERO_ERROR;
      const std::string locale = Fmt::currentLocale();
      icu::UnicodeString digits =
          icu::number::NumberFormatter::withLocale(icu::Locale(locale.c_str())).formatInt(seal.state.height, status).toString(status);
      std::string height;
      if (U_FAILURE(status)) height = std::to_string(seal.state.height);
      else digits.toUTF8String(height);
      // Where a seal is: the Bitcoin block a timestamp calendar says holds it. Nothing here
      // checks the block against the chain, so the text says whose word it is.
      return L10n("calendar reports block %@", {height});
    }
  }
  return {};
}

std::vector<CostPart> FeesLens::parts(const Bill& bill) {
  std::vector<CostPart> candidates{
      {L10n("Network fees"), bill.network, L10n("Fee per transaction (base fee only on Solana).")},
      {L10n("Priority fees"), bill.priority,
       L10n("Solana only. The priority fee paid to put a transaction ahead in the queue.")},
      {L10n("Jito tips"), bill.tips, L10n("SOL sent to Jito tip accounts.")},
      {L10n("App fees and other tips"), bill.apps,
       L10n("SOL sent to other wallets in a swap. This is how trading apps collect fees.")},
      {L10n("Unreclaimed rent"), bill.rent, L10n("Rent paid for accounts you don't own.")},
  };
  std::vector<CostPart> kept;
  // A value that is not a number fails the test and is dropped.
  for (auto& part : candidates)
    if (HalfCent::above(part.value)) kept.push_back(std::move(part));
  std::stable_sort(kept.begin(), kept.end(), [](const CostPart& a, const CostPart& b) { return a.value > b.value; });
  return kept;
}

std::string partTitle(Split::Part part) {
  switch (part) {
    case Split::Part::pick: return L10n("Tokens");
    case Split::Part::entry: return L10n("Entry prices");
    case Split::Part::exit: return L10n("Exit times");
    case Split::Part::size: return L10n("Position sizes");
    case Split::Part::toll: return L10n("Swaps");
  }
  return {};
}

std::string partNote(Split::Part part) {
  switch (part) {
    case Split::Part::pick:
      return L10n(
          "Result of your usual position size, entered at the average pool price around your buy and exited after your "
          "usual hold time.");
    case Split::Part::entry:
      return L10n("Difference between the pool price at your entry and the average pool price around it.");
    case Split::Part::exit:
      return L10n("Difference between the pool price at your exit and the pool price after your typical hold time.");
    case Split::Part::size: return L10n("Result from the portion of your position above or below your usual size.");
    case Split::Part::toll: return L10n("Fees, price impact, and MEV lost to bots.");
  }
  return {};
}

std::string typeTitle(const TypeStats& stats) {
  // A type of trade, by its letter: Type A
  std::string title = L10n("Type %@", {stats.type.letter});
  if (stats.network) title += " \u00b7 " + stats.network->name();
  return title;
}

std::string sigma(const EVReport& report) {
  // A result further from its EV than any random buyer got
  if (report.beyond) return L10n("more than %@3\u03c3", {report.z > 0 ? "+" : "\u2212"});
  // Not looked up: a point as decimal separator whatever the locale.
  char digits[32];
  const double magnitude = std::isfinite(report.z) ? std::abs(report.z) : 0;
  auto written = std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 1);
  return std::string(report.z < 0 ? "\u2212" : "+") + std::string(digits, written.ptr) + "\u03c3";
}

}  // namespace qx::app
