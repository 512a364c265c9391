#include "Charts/MoneyCard.h"

#include "Foundation/L10n.h"

namespace qx::app {

std::string MoneyCard::from(const CashFlow& flow) {
  switch (flow.kind) {
    case CashFlow::Kind::positionIn:
      // Where money came from: a token the trader left out of the history
      if (flow.removed) return L10n("From a token you removed");
      // Where money came from: tokens held before the history starts
      return L10n("Tokens from before your history");
    case CashFlow::Kind::unseenIn:
      // Where money came from: it arrived on a network without a transaction Vornacle read
      return L10n("Not seen: %@", {flow.network.name()});
    case CashFlow::Kind::opening:
      // Where money came from: the wallets' holdings when the history starts
      return L10n("In your wallets when history starts");
    default:
      break;
  }
  switch (flow.source.kind) {
    case CashSource::Case::exchange:
      // Where money came from: an exchange, by name
      if (flow.source.name) return L10n("From %@", {*flow.source.name});
      // Where money came from: an exchange whose name was not kept
      return L10n("From an exchange");
    case CashSource::Case::bridge:
      // Where money came from: a bridge, by name
      if (flow.source.name) return L10n("From %@", {*flow.source.name});
      // Where money came from: a bridge without a name
      return L10n("From a bridge");
    case CashSource::Case::wallet:
      // Where money came from
      return L10n("From a wallet that isn't yours");
    case CashSource::Case::app:
      // Where money came from: a contract or program
      return L10n("From an app");
    case CashSource::Case::returned:
      // Where money came from: an address the trader had sent funds to before
      return L10n("From an address you sent funds to");
    case CashSource::Case::unknown:
      break;
  }
  // Where money came from: no counterparty is known
  return L10n("From an address Vornacle can't find");
}

}  // namespace qx::app
