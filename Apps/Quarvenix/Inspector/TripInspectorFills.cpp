// What the trip pane says of its fills and offers for its tags, apart from any window.
#include <algorithm>

#include "Foundation/Base58.h"
#include "Foundation/Fmt.h"
#include "Foundation/Hex.h"
#include "Foundation/L10n.h"
#include "Inspector/TripInspector.h"
#include "Theme/Display.h"
#include "Trades/RowMenus.h"

namespace qx::app::TripView {

std::string fillLabel(const Fill& fill) {
  switch (fill.side) {
    case Fill::Side::buy:
      return fill.counterSymbol ? L10n("Bought with %@", {*fill.counterSymbol}) : L10n("Bought");
    case Fill::Side::sell:
      if (fill.isBurn()) return L10n("Burned");
      return fill.counterSymbol ? L10n("Sold for %@", {*fill.counterSymbol}) : L10n("Sold");
    case Fill::Side::received: return L10n("Received");
    case Fill::Side::sent: return L10n("Sent");
  }
  return {};
}

std::string fillLine(const Fill& fill, const Calendar& calendar) {
  return L10n("%@ · %@ @ %@", {Fmt::dayTime(fill.time, calendar), Display::qty(fill.qty), Fmt::price(fill.unitPrice())});
}

bool isTransactionID(const Network& network, std::string_view txID) {
  switch (network.family()) {
    case Network::Family::evm:
    case Network::Family::hyperliquid:
      // A transaction hash: "0x" and 32 bytes in hex.
      return txID.size() == 66 && txID.starts_with("0x") &&
             std::all_of(txID.begin() + 2, txID.end(), [](char c) { return isHexDigit(c); });
    case Network::Family::solana: {
      // A signature: 64 bytes in base58.
      if (txID.size() < 64 || txID.size() > 88) return false;
      const auto bytes = base58Decode(txID);
      return bytes && bytes->size() == 64;
    }
    case Network::Family::venue: return false;
  }
  return false;
}

std::optional<QUrl> fillLink(const Fill& fill) {
  // The id is outside text from a reader or an import: only an id of its family's form
  // makes a link, and only to an https page on the explorer's own host.
  if (!isTransactionID(fill.network, fill.txID)) return std::nullopt;
  return explorerPage(fill.network.txURLPrefix(), fill.txID);
}

std::vector<std::string> suggestedTags(const TripNotes& notes, const TripNote& note) {
  std::vector<std::string> names;
  for (const auto& use : tagsInUse(notes)) names.push_back(use.tag);
  if (names.empty()) names = {"Prepared", "FOMO", "News", "Revenge"};
  std::vector<std::string> out;
  for (const auto& tag : names) {
    if (hasTag(note, tag)) continue;
    out.push_back(tag);
    if (out.size() == 6) break;
  }
  return out;
}

TypedTags typedTags(const std::string& typed) {
  const auto comma = typed.rfind(',');
  if (comma == std::string::npos) return {std::nullopt, typed};
  std::string rest = typed.substr(comma + 1);
  const auto first = rest.find_first_not_of(" \t");
  rest = first == std::string::npos ? std::string() : rest.substr(first);
  return {typed.substr(0, comma), rest};
}

}  // namespace qx::app::TripView
