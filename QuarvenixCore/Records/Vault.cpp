/*
 * Converts the vault record to JSON and back, with its kind written as text. The two kind
 * functions must stay each other's inverse, since the reader refuses a text that
 * `vaultKindFromString` doesn't know.
 */
#include "Records/Vault.h"

#include <nlohmann/json.hpp>

#include "Foundation/JsonCoding.h"

namespace qx {

// Whatever is not `safe` comes out as "squads", so a third kind would need its own branch here as
// well as in `vaultKindFromString`.
std::string_view toString(Vault::Kind kind) { return kind == Vault::Kind::safe ? "safe" : "squads"; }

std::optional<Vault::Kind> vaultKindFromString(std::string_view text) {
  if (text == "safe") return Vault::Kind::safe;
  if (text == "squads") return Vault::Kind::squads;
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Vault& vault) {
  j = nlohmann::json{{"kind", toString(vault.kind)}, {"address", vault.address}, {"network", vault.network}, {"trading", vault.trading}};
  if (vault.limit) j["limit"] = *vault.limit;
  if (vault.limitSince) j["limitSince"] = json_coding::encodeDate(*vault.limitSince);
  if (vault.raise) j["raise"] = nlohmann::json{{"to", vault.raise->to}, {"askedAt", json_coding::encodeDate(vault.raise->askedAt)}};
}

void from_json(const nlohmann::json& j, Vault& vault) {
  Vault out;
  auto kindText = json_coding::text(j, "kind");
  auto kind = vaultKindFromString(kindText);
  // Throws instead of keeping the default, because a value-initialised `Kind` is `safe` and an
  // unknown text would pass for it. `vault` is assigned last and stays unchanged on failure.
  if (!kind) throw DecodingError(DecodingError::Case::dataCorrupted, "Cannot initialize Kind from invalid String value " + kindText);
  out.kind = *kind;
  out.address = json_coding::text(j, "address");
  out.network = json_coding::member(j, "network").get<Network>();
  out.trading = json_coding::text(j, "trading");
  out.limit = json_coding::optionalNumber(j, "limit");
  out.limitSince = json_coding::optionalDate(j, "limitSince");
  if (const auto* raise = json_coding::optionalMember(j, "raise"))
    out.raise = Vault::Raise{json_coding::number(*raise, "to"), json_coding::date(*raise, "askedAt")};
  vault = std::move(out);
}

}  // namespace qx
