#include "PreTrade/TokenChoice.h"

namespace qx::PreTrade {

std::optional<AssetID> token(std::string_view text, const Network& evm) { return AssetID::fromPastedText(text, evm); }

}  // namespace qx::PreTrade
