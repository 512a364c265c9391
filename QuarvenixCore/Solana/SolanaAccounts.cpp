/*
 * Reads a Solana node over JSON-RPC for a token's largest accounts, account states and a
 * simulation. Each read goes through quick(), which hands the request to EVMNode::rpc with the
 * caller's time-out and stop token, then looks for "value" in the result and throws
 * EVMNode::Failure when it lacks the expected shape. stateOf turns an account entry into a state
 * or none, so positions in the answer keep matching positions in the request. An object holds just
 * a URL and a shared client, and no read changes either.
 */
#include "Solana/SolanaAccounts.h"

#include <cmath>

#include "Foundation/DecimalText.h"
#include "Solana/SolanaSource.h"
#include "Sources/EVMNode.h"

namespace qx {
namespace {

const nlohmann::json* findMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The node answers null for an account that does not exist; that, like anything else that is not
// an object, becomes none instead of being dropped, which would shift the later entries.
SolanaAccounts::AccountState stateOf(const nlohmann::json& element) {
  if (element.is_object()) return element;
  return std::nullopt;
}

}  // namespace

// The session must not be null: quick() dereferences it without a test.
SolanaAccounts::SolanaAccounts(std::string rpcURL, std::shared_ptr<const HttpClient> session)
    : rpcURL_(std::move(rpcURL)), session_(std::move(session)) {}

SolanaAccounts::SolanaAccounts(const SolanaSource& source) : SolanaAccounts(source.rpcURL(), source.session()) {}

std::optional<nlohmann::json> SolanaAccounts::quick(std::string_view method, const nlohmann::json& params,
                                                    double timeout, std::stop_token stop) const {
  return EVMNode::rpc(*session_, rpcURL_, method, params, timeout, std::move(stop));
}

std::vector<SolanaAccounts::Holder> SolanaAccounts::largestAccounts(const std::string& mint, double timeout,
                                                                    std::stop_token stop) const {
  const auto result = quick("getTokenLargestAccounts", nlohmann::json::array({mint}), timeout, std::move(stop));
  const auto* value = result ? findMember(*result, "value") : nullptr;
  // One entry that is not an object rejects the whole reply, whereas an object with missing or
  // unreadable members is merely skipped below.
  if (!value || !value->is_array() ||
      !std::all_of(value->begin(), value->end(), [](const nlohmann::json& e) { return e.is_object(); })) {
    throw EVMNode::Failure("unreadable getTokenLargestAccounts");
  }
  std::vector<Holder> holders;
  for (const auto& entry : *value) {
    const auto* address = findMember(entry, "address");
    const auto* amountText = findMember(entry, "uiAmountString");
    if (!address || !address->is_string() || !amountText || !amountText->is_string()) continue;
    const auto amount = parseDecimalText(amountText->get<std::string>());
    if (!amount) continue;
    holders.push_back({address->get<std::string>(), *amount});
  }
  return holders;
}

std::vector<SolanaAccounts::AccountState> SolanaAccounts::batch(const std::vector<std::string>& addresses,
                                                                double timeout, std::stop_token stop) const {
  // The options stay an object inside an array because the library reads a braced list of name and
  // value pairs as an object, and the address list beside it is no such pair.
  const nlohmann::json params = {addresses, {{"encoding", "jsonParsed"}}};
  const auto result = quick("getMultipleAccounts", params, timeout, std::move(stop));
  const auto* value = result ? findMember(*result, "value") : nullptr;
  // States carry no address of their own and are matched by position, so a reply of another length
  // cannot be assigned and is refused.
  if (!value || !value->is_array() || value->size() != addresses.size()) {
    throw EVMNode::Failure("unreadable getMultipleAccounts");
  }
  std::vector<AccountState> states;
  states.reserve(value->size());
  for (const auto& element : *value) states.push_back(stateOf(element));
  return states;
}

std::vector<SolanaAccounts::AccountState> SolanaAccounts::parsedAccounts(const std::vector<std::string>& addresses,
                                                                         double timeout, std::stop_token stop) const {
  if (addresses.empty()) return {};
  const std::vector<std::string> kept(addresses.begin(),
                                      addresses.begin() + static_cast<std::ptrdiff_t>(std::min(addresses.size(), batchLimit)));
  try {
    // The stop token is passed by copy here, since the chunks may still need it.
    return batch(kept, timeout, stop);
  } catch (...) {
    // A list that already fits one chunk would only repeat the same request, so its error goes to
    // the caller.
    if (kept.size() <= chunkSize) throw;
  }
  // Some nodes refuse large batches: ask again in small chunks, one after the other.
  std::vector<AccountState> states;
  // 35 addresses go out as 10, 10, 10 and 5. Each chunk gets the full time-out again, and a chunk
  // that fails throws away the states gathered so far.
  for (std::size_t start = 0; start < kept.size(); start += chunkSize) {
    const auto end = std::min(kept.size(), start + chunkSize);
    const std::vector<std::string> chunk(kept.begin() + static_cast<std::ptrdiff_t>(start),
                                         kept.begin() + static_cast<std::ptrdiff_t>(end));
    auto part = batch(chunk, timeout, stop);
    states.insert(states.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return states;
}

SolanaAccounts::Simulation SolanaAccounts::simulate(const std::string& transaction,
                                                    const std::vector<std::string>& accounts, double timeout,
                                                    std::stop_token stop) const {
  const std::vector<std::string> asked(
      accounts.begin(), accounts.begin() + static_cast<std::ptrdiff_t>(std::min(accounts.size(), simulationAccounts)));
  // Replacing the blockhash changes the signed bytes, so signatures could no longer match and
  // their check is switched off.
  const nlohmann::json config = {{"encoding", "base64"},
                                 {"sigVerify", false},
                                 {"replaceRecentBlockhash", true},
                                 {"commitment", "processed"},
                                 {"accounts", {{"encoding", "jsonParsed"}, {"addresses", asked}}}};
  const auto result = quick("simulateTransaction", nlohmann::json::array({transaction, config}), timeout,
                            std::move(stop));
  const auto* value = result ? findMember(*result, "value") : nullptr;
  if (!value || !value->is_object()) throw EVMNode::Failure("unreadable simulateTransaction");

  Simulation simulation;
  const auto* err = findMember(*value, "err");
  // A missing "err" and a null one both mean that the simulation succeeded.
  simulation.failed = err && !err->is_null();
  if (const auto* states = findMember(*value, "accounts"); states && states->is_array()) {
    for (const auto& element : *states) simulation.accounts.push_back(stateOf(element));
  }
  return simulation;
}

}  // namespace qx
