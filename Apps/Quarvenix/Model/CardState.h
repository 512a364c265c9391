#pragma once

#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "PreTrade/CardLines.h"
#include "Records/Origin.h"
#include "Records/PreTradeCheck.h"
#include "Records/TradePlan.h"

namespace qx::app {

/// What the open execution card shows. The model is its one writer: it builds the value when
/// the card opens and fills it in as the check and the reads answer; the card only draws it.
struct CardState {
  AssetID asset{};
  /// May be empty until the facts bring one.
  std::string symbol{};
  /// Where the token came to the trader's attention.
  std::optional<Origin> origin{};
  /// The wallet gate holds a buy of the token until it is stamped.
  bool held{};
  CardLines lines{};
  /// None until the pre-trade check has finished (or when there was nothing to check).
  std::optional<PreTradeCheck> check{};
  /// The plan kept for this buy, with its stamped kind of trade.
  std::optional<TradePlan> stamp{};
  /// What the trading vault would spend on the buy, USD; none when no vault buy is offered.
  std::optional<double> vaultBuy{};
  /// A status sentence about a vault buy or an unwind of the token.
  std::optional<std::string> vaultLine{};
};

/// The open execution card as a capability other than its owner acts on it: a new state of the
/// card, its closing after the usual wait, the card of a token opened, and a pending close held
/// off. Positions implement it; the vaults are given it when made.
class CardActions {
 public:
  virtual void setCard(CardState next) = 0;
  virtual void closeCardSoon() = 0;
  virtual void openCard(const AssetID& asset) = 0;
  virtual void cancelCardClosing() = 0;

 protected:
  ~CardActions() = default;
};

}  // namespace qx::app
