#include "VaultSolana/FirewallSolanaClient.h"

#include "Foundation/Base64.h"
#include "Vault/AccountReader.h"

namespace qx {
namespace {

std::optional<std::uint64_t> unsignedOf(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

constexpr std::size_t kTokenAmountAt = 64;
constexpr std::size_t kClockTimeAt = 32;

}  // namespace

FirewallSolanaClient::FirewallSolanaClient(FirewallVault vault, std::shared_ptr<const HttpClient> session)
    : vault(std::move(vault)), rpc{this->vault.network.rpc, std::move(session)} {}

const SolanaKey& FirewallSolanaClient::clock() {
  static const SolanaKey key = SolanaKey::fromText("SysvarC1ock11111111111111111111111111111111").value();
  return key;
}

VaultNetwork FirewallSolanaClient::network(const std::string& url, std::shared_ptr<const HttpClient> session) {
  FirewallRPC node{url, std::move(session)};
  nlohmann::json genesis = node.call("getGenesisHash", nlohmann::json::array(), timeout);
  if (!genesis.is_string()) throw FirewallFailure::node("no genesis hash");
  VaultNetwork network{VaultNetwork::Solana{genesis.get<std::string>()}, url};
  if (!network.allowed()) throw FirewallFailure::networkNotAllowed();
  return network;
}

std::optional<FirewallSolanaClient::AccountInfo> FirewallSolanaClient::accountInfo(const SolanaKey& key) const {
  nlohmann::json result =
      rpc.call("getAccountInfo", nlohmann::json::array({key.description(), {{"encoding", "base64"}}}), timeout);
  if (!result.is_object()) return std::nullopt;
  auto value = result.find("value");
  if (value == result.end() || !value->is_object()) return std::nullopt;
  auto data = value->find("data");
  auto lamports = value->find("lamports");
  auto owner = value->find("owner");
  if (data == value->end() || !data->is_array() || data->empty() || !(*data)[0].is_string()) return std::nullopt;
  if (lamports == value->end() || owner == value->end() || !owner->is_string()) return std::nullopt;
  auto bytes = base64Decode((*data)[0].get<std::string>());
  auto balance = unsignedOf(*lamports);
  auto ownerKey = SolanaKey::fromText(owner->get<std::string>());
  if (!bytes || !balance || !ownerKey) return std::nullopt;
  return AccountInfo{std::move(*bytes), *balance, *ownerKey};
}

std::uint64_t FirewallSolanaClient::tokenAmount(const SolanaKey& account) const {
  auto info = accountInfo(account);
  if (!info || info->data.size() < kTokenAmountAt + 8) return 0;
  return littleEndianUInt64(std::span(info->data).subspan(kTokenAmountAt, 8));
}

std::uint64_t FirewallSolanaClient::balance(const SolanaKey& key) const {
  nlohmann::json result =
      rpc.call("getBalance", nlohmann::json::array({key.description(), {{"commitment", "confirmed"}}}), timeout);
  if (!result.is_object() || !result.contains("value")) return 0;
  return unsignedOf(result["value"]).value_or(0);
}

std::uint64_t FirewallSolanaClient::held(const FirewallSolana::Market& market) const {
  return tokenAmount(SolanaKey::ata(purse(), market.mint, market.tokenProgram));
}

std::uint64_t FirewallSolanaClient::rentMinimum(std::uint64_t size) const {
  auto rent = unsignedOf(rpc.call("getMinimumBalanceForRentExemption", nlohmann::json::array({size}), timeout));
  if (!rent) throw FirewallFailure::node("no rent");
  return *rent;
}

SolanaKey FirewallSolanaClient::vaultKey() const {
  auto key = SolanaKey::fromText(vault.address);
  if (!key) throw FirewallFailure::failed("no vault at " + vault.address);
  return *key;
}

FirewallState FirewallSolanaClient::state() const {
  SolanaKey key = vaultKey();
  auto account = accountInfo(key);
  if (!account || account->owner != FirewallSolana::program()) throw FirewallFailure::failed("no vault at " + vault.address);
  auto rent = unsignedOf(rpc.call("getMinimumBalanceForRentExemption",
                                  nlohmann::json::array({account->data.size()}), timeout));
  if (!rent) throw FirewallFailure::failed("unreadable vault");
  auto state = FirewallState::solana(account->data, account->lamports, *rent);
  if (!state) throw FirewallFailure::failed("unreadable vault");
  auto clockAccount = accountInfo(clock());
  if (clockAccount && clockAccount->data.size() >= kClockTimeAt + 8)
    state->chainTime = static_cast<Date>(
        static_cast<std::int64_t>(littleEndianUInt64(std::span(clockAccount->data).subspan(kClockTimeAt, 8))));
  return *state;
}

UInt128 FirewallSolanaClient::marketExtraRead(Attestation::Venue venue, const SolanaKey& pool,
                                              const std::vector<SolanaKey>& extra, UInt128 fallback) const {
  constexpr std::size_t kRealSolAt = 32;
  switch (venue) {
    case Attestation::Venue::pumpCurve: {
      auto curve = accountInfo(pool);
      if (!curve || curve->data.size() < kRealSolAt + 8) throw FirewallFailure::noPool();
      return littleEndianUInt64(std::span(curve->data).subspan(kRealSolAt, 8));
    }
    case Attestation::Venue::pumpSwap:
      // A market of this venue always carries both pool accounts; one without them has no
      // wrapped-SOL side to read.
      if (extra.size() < 2) throw FirewallFailure::noPool();
      return tokenAmount(extra[1]);
    default: return fallback;
  }
}

}  // namespace qx
