#include "VaultSolana/RequestReader.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "Foundation/AppLog.h"
#include "Foundation/Base64.h"
#include "Foundation/JsonCoding.h"

namespace qx::RequestReader {

Deadline Deadline::in(double seconds) {
  // A budget that is not a sensible number of seconds leaves no time, never a time-out that
  // overflows the clock.
  const double kept = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 86'400.0) : 0.0;
  const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kept));
  return {std::chrono::steady_clock::now() + span};
}

double Deadline::timeout() const {
  const std::chrono::duration<double> left = at - std::chrono::steady_clock::now();
  return std::max(left.count(), minimumTimeout);
}

std::optional<GateRequest> read(std::string_view request, const SolanaSource& solana, const NodeLookup& node,
                                const PriceLookup& price, double budget) {
  if (request.size() > maxRequestBytes) return std::nullopt;
  try {
    // Bounded nesting: the request comes from a web page, and a deep value is never built.
    const auto parsed = json_coding::parseBounded(request);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto deadline = Deadline::in(budget);

    std::optional<GateRequest> result;
    const auto tx = parsed->find("tx");
    std::optional<std::vector<std::uint8_t>> bytes;
    if (tx != parsed->end() && tx->is_string() && tx->get_ref<const std::string&>().size() <= maxTransactionText) {
      bytes = base64Decode(tx->get_ref<const std::string&>());
    }
    if (bytes) {
      // A usable "tx" decides alone, even when it is no transaction.
      result = readSolana(*bytes, tx->get_ref<const std::string&>(), solana, deadline);
    } else if (const auto evm = parsed->find("evm"); evm != parsed->end() && evm->is_object()) {
      result = readEVM(*evm, node, deadline);
    }
    if (result) priceCash(*result, price);
    return result;
  } catch (const std::exception&) {
    // Input and node failures are handled where they arise; what reaches here is the
    // machine's (memory, threads). The gate then sees an unreadable request.
    AppLog::logger("requests").error("A transaction request could not be read: the system ran out of resources.");
    return std::nullopt;
  }
}

bool isCash(const AssetID& asset) { return asset.isNative() || asset.isStable(); }

std::optional<Shape> swapShape(const Changes& changes) {
  const std::pair<const AssetID, double>* token = nullptr;
  const std::pair<const AssetID, double>* cash = nullptr;
  int tokens = 0;
  for (const auto& entry : changes) {
    if (!isCash(entry.first)) {
      token = &entry;
      ++tokens;
    } else if (cash == nullptr || std::fabs(entry.second) > std::fabs(cash->second)) {
      cash = &entry;
    }
  }
  if (tokens != 1 || cash == nullptr) return std::nullopt;
  if (token->second > 0 && cash->second < 0) return Shape{OrderIntent::Side::buy, token->first, -cash->second, cash->first};
  if (token->second < 0 && cash->second > 0) return Shape{OrderIntent::Side::sell, token->first, cash->second, cash->first};
  return std::nullopt;
}

void priceCash(GateRequest& request, const PriceLookup& price) {
  request.usd.reset();
  if (!request.cash || !request.cashAsset) return;
  if (request.cashAsset->isStable()) {
    request.usd = request.cash;
    return;
  }
  if (!price) return;
  std::optional<double> unit;
  try {
    unit = price(*request.cashAsset);
  } catch (const std::exception&) {
    // The price is the caller's lookup; a failing one only leaves the dollar value out.
  }
  if (unit && std::isfinite(*unit)) request.usd = *request.cash * *unit;
}

}  // namespace qx::RequestReader
