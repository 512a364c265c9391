#include "Model/Lens.h"

#include "Foundation/L10n.h"

namespace qx::app {

const std::vector<Lens>& allLenses() {
  static const std::vector<Lens> all{
      Lens::hour,    Lens::tokenAge, Lens::marketCap, Lens::line, Lens::attempts, Lens::sources, Lens::sellers,
      Lens::chains,  Lens::state,    Lens::sealed,    Lens::network, Lens::tags, Lens::hold,    Lens::inside,
      Lens::fees,    Lens::split,    Lens::types,     Lens::tape, Lens::holds,    Lens::ev,
  };
  return all;
}

std::string_view rawValue(Lens lens) {
  switch (lens) {
    case Lens::hour: return "hour";
    case Lens::tokenAge: return "tokenAge";
    case Lens::marketCap: return "marketCap";
    case Lens::line: return "line";
    case Lens::attempts: return "attempts";
    case Lens::sources: return "sources";
    case Lens::sellers: return "sellers";
    case Lens::chains: return "chains";
    case Lens::state: return "state";
    case Lens::sealed: return "sealed";
    case Lens::network: return "network";
    case Lens::tags: return "tags";
    case Lens::hold: return "hold";
    case Lens::inside: return "inside";
    case Lens::fees: return "fees";
    case Lens::split: return "split";
    case Lens::types: return "types";
    case Lens::tape: return "tape";
    case Lens::holds: return "holds";
    case Lens::ev: return "ev";
  }
  return "hour";
}

std::optional<Lens> lensFromRawValue(std::string_view text) {
  for (auto lens : allLenses())
    if (rawValue(lens) == text) return lens;
  return std::nullopt;
}

std::string title(Lens lens) {
  switch (lens) {
    case Lens::hour: return L10n("Hour of day");
    case Lens::tokenAge: return L10n("Token age");
    case Lens::marketCap: return L10n("Market cap");
    // A view of trades by how many transactions the token had before the buy
    case Lens::line: return L10n("Place in line");
    // A view of trades by the buys that did not complete before the first buy
    case Lens::attempts: return L10n("Tries");
    // A view of trades by where the trader found the token
    case Lens::sources: return L10n("Sources");
    // A view of the wallets near the trader's losses
    case Lens::sellers: return L10n("Sellers");
    // A view of trades that passed the same money along, a sale then a buy within 30 minutes
    case Lens::chains: return L10n("Chains");
    // A view of trades by how far the trader's signs of haste and strain were from usual
    case Lens::state: return L10n("Drift");
    // A view of trades with a sealed plan against the rest
    case Lens::sealed: return L10n("Sealed");
    case Lens::network: return L10n("Network");
    case Lens::tags: return L10n("Tags");
    case Lens::hold: return L10n("Hold time \u00d7 return");
    // A view of the highest and lowest price of each trade
    case Lens::inside: return L10n("High and low");
    case Lens::fees: return L10n("Fees");
    // A view of the result divided into tokens, entry prices, exit times, position sizes and swaps
    case Lens::split: return L10n("Result breakdown");
    // A view of the trades divided into the types that Vornacle found
    case Lens::types: return L10n("Types of trade");
    // A view of every closed trade in sequence
    case Lens::tape: return L10n("Tape");
    // A view of the moments in trades where the trader's earlier trades did better by selling
    case Lens::holds: return L10n("Costly holds");
    // A view of the trader's result against what tokens like each trade made
    case Lens::ev: return L10n("Result against EV");
  }
  return {};
}

}  // namespace qx::app
