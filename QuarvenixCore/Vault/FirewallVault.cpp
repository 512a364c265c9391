/*
 * Converts vault records to and from JSON and keeps them in one array file. The store handles the
 * list as raw JSON elements and decodes them to records only for reading, so a rewrite carries
 * along elements it cannot decode. Saving and removing match elements by their address text alone.
 * File access goes through a StoreFile built anew for each operation, and a store without a path
 * reads as empty and ignores writes.
 */
#include "Vault/FirewallVault.h"

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Folders.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/L10n.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/StoreFile.h"

namespace qx {
namespace {

using Json = nlohmann::json;

// A missing key and a null are the same to the caller, but a value of another type throws, so
// damage is not mistaken for absence.
std::optional<std::string> optionalTextOrNull(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw DecodingError(DecodingError::Case::typeMismatch, std::string("Expected text for \"") + key + "\".");
  return found->get<std::string>();
}

// Builds on optionalTextOrNull(), so a null for a required key is reported as a missing key. An
// empty string is accepted.
std::string requiredText(const Json& object, const char* key) {
  auto value = optionalTextOrNull(object, key);
  if (!value) throw DecodingError(DecodingError::Case::keyNotFound, std::string("No value associated with key \"") + key + "\".");
  return *value;
}

// The list as the file holds it: every element, read or not, so that a rewrite keeps the
// ones this build cannot read.
struct VaultList {
  std::vector<Json> elements;
};

// Checks only the outer form. Malformed JSON or a top-level object throws, while an array with a
// damaged element passes and is dealt with later by decoded().
VaultList decodeList(const std::string& text) {
  Json parsed = Json::parse(text);
  if (!parsed.is_array()) throw DecodingError::dataCorrupted("The vault file is not a JSON array.");
  return VaultList{std::vector<Json>(parsed.begin(), parsed.end())};
}

std::string encodeList(const VaultList& list) { return Json(list.elements).dump(2); }

// Turns a failure into none, so that all() can skip one bad record and go on with the rest.
std::optional<FirewallVault> decoded(const Json& element) {
  try {
    return element.get<FirewallVault>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads the address without decoding the record, so even an element that does not decode is
// replaced or dropped when its address matches. An element without address text gives none, which
// equals no address and is therefore kept.
std::optional<std::string> addressOf(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto found = element.find("address");
  if (found == element.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

StoreFile vaultFile(const std::filesystem::path& path, const ProblemLog* problems) {
  return StoreFile(path, StoreFile::Options{.area = "vault", .title = "The vault file", .problems = problems});
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bytesFromHex0x(std::string_view text) {
  if (text.starts_with("0x")) text.remove_prefix(2);
  return bytesFromHex(text);
}

// The values are positional: weth, v2Factory, v3Factory, quoter. All four are strings, so the
// compiler does not notice a swap. The same holds for the two chains below.
const FirewallVault::EVMChain& FirewallVault::EVMChain::sepolia() {
  static const EVMChain chain{"0xfFf9976782d46CC05630D1f6eBAb18b2324d6B14", "0xF62c03E08ada871A0bEb309762E260a7a6a880E6",
                              "0x0227628f3F023bb0B980b67D528571c95c6DaC1c", "0xEd1f6473345F45b75F8179591dd5bA1888cf2FB3"};
  return chain;
}

const FirewallVault::EVMChain& FirewallVault::EVMChain::baseSepolia() {
  static const EVMChain chain{"0x4200000000000000000000000000000000000006", "0x7Ae58f10f7849cA6F5fB71b7f45CB416c9204b1e",
                              "0x4752ba5DBc23f44D87826276BF6Fd6b1C372aD24", "0xC5290058841028F1614F3A6F0F5816cAd0df5E27"};
  return chain;
}

const FirewallVault::EVMChain& FirewallVault::EVMChain::base() {
  static const EVMChain chain{"0x4200000000000000000000000000000000000006", "0x8909Dc15e40173Ff4699343b6eB8132c65e18eC6",
                              "0x33128a8fC17869897dcE68Ed026d694621f6FDfD", "0x3d4e44Eb1374240CE5F1B871ab261CD16335B76a"};
  return chain;
}

// All or nothing: the four texts are converted before the result is built, so one that does not
// read leaves no partly filled chain.
std::optional<FirewallEVM::Chain> FirewallVault::EVMChain::deployChain() const {
  auto wethBytes = bytesFromHex0x(weth), v2 = bytesFromHex0x(v2Factory), v3 = bytesFromHex0x(v3Factory),
       quoting = bytesFromHex0x(quoter);
  if (!wethBytes || !v2 || !v3 || !quoting) return std::nullopt;
  return FirewallEVM::Chain{std::move(*wethBytes), std::move(*v2), std::move(*v3), std::move(*quoting)};
}

void to_json(nlohmann::json& j, const FirewallVault& vault) {
  Json out;
  {
    // The scope sets the date form for as long as it lives; the braces limit it to createdAt.
    // from_json() uses the same form, and the two must stay in step.
    DateFormScope dates(DateForm::iso8601);
    out["createdAt"] = json_coding::encodeDate(vault.createdAt);
  }
  out["network"] = vault.network;
  out["address"] = vault.address;
  out["owner"] = vault.owner;
  out["keeper"] = vault.keeper;
  json_coding::putOptional(out, "seed", vault.seed);
  json_coding::putOptional(out, "table", vault.table);
  json_coding::putOptional(out, "program", vault.program);
  if (vault.evm)
    out["evm"] = {{"weth", vault.evm->weth},
                  {"v2Factory", vault.evm->v2Factory},
                  {"v3Factory", vault.evm->v3Factory},
                  {"quoter", vault.evm->quoter}};
  j = std::move(out);
}

void from_json(const nlohmann::json& j, FirewallVault& vault) {
  if (!j.is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "A vault record is a JSON object.");
  // Fields go into a local record that replaces the caller's only at the end, so an exception
  // halfway leaves the caller's vault as it was.
  FirewallVault read;
  if (!j.contains("network")) throw DecodingError(DecodingError::Case::keyNotFound, "No value associated with key \"network\".");
  read.network = j["network"].get<VaultNetwork>();
  read.address = requiredText(j, "address");
  read.owner = requiredText(j, "owner");
  read.keeper = requiredText(j, "keeper");
  if (!j.contains("createdAt")) throw DecodingError(DecodingError::Case::keyNotFound, "No value associated with key \"createdAt\".");
  {
    DateFormScope dates(DateForm::iso8601);
    read.createdAt = json_coding::decodeDate(j["createdAt"], "createdAt");
  }
  read.seed = optionalTextOrNull(j, "seed");
  read.table = optionalTextOrNull(j, "table");
  read.program = optionalTextOrNull(j, "program");
  auto evm = j.find("evm");
  // The evm object may be missing or null, but once present it needs all four addresses; a partial
  // one makes the whole record fail to decode.
  if (evm != j.end() && !evm->is_null()) {
    if (!evm->is_object()) throw DecodingError(DecodingError::Case::typeMismatch, "Expected an object for \"evm\".");
    read.evm = FirewallVault::EVMChain{requiredText(*evm, "weth"), requiredText(*evm, "v2Factory"),
                                       requiredText(*evm, "v3Factory"), requiredText(*evm, "quoter")};
  }
  vault = std::move(read);
}

FirewallStore::FirewallStore(std::optional<std::filesystem::path> url, const ProblemLog* problems)
    : url_(std::move(url)), problems_(problems) {}

std::optional<std::filesystem::path> FirewallStore::defaultURL() { return Folders::dataFile("firewall/vaults-v1.json"); }

// Both a file that gives no list and an element that does not decode lead to fewer records, not to
// an exception. This is a plain load; setting a bad file aside is left to setAsideUnreadable().
std::vector<FirewallVault> FirewallStore::all() const {
  if (!url_) return {};
  auto read = vaultFile(*url_, problems_).load<VaultList>(decodeList);
  std::vector<FirewallVault> out;
  if (!read.value) return out;
  for (const Json& element : read.value->elements)
    if (auto vault = decoded(element)) out.push_back(std::move(*vault));
  return out;
}

std::optional<std::string> FirewallStore::setAsideUnreadable() const {
  if (!url_) return std::nullopt;
  const StoreFile file = vaultFile(*url_, problems_);
  // The first load only asks whether the file is unreadable, so a good or missing file returns
  // here without being moved.
  if (!file.load<VaultList>(decodeList).unreadable) return std::nullopt;
  const auto read = file.loadOrSetAside<VaultList>(decodeList);
  // Still unreadable after the second call means that the file could not be moved, so the trader
  // gets the reason instead of the new name.
  if (read.unreadable)
    return L10n("The vault file cannot be read, and it could not be set aside: %@", {*read.unreadable});
  return L10n("The vault file could not be read. It was kept beside itself as \u201c%@\u201d; the vaults in it are not shown.",
              {url_->filename().string() + ".unreadable"});
}

void FirewallStore::save(const FirewallVault& vault) const {
  if (!url_) return;
  Json record = vault;  // encoded before the file is touched, so a failure leaves it as it was
  StoreFile file = vaultFile(*url_, problems_);
  auto written = file.update<VaultList>(
      decodeList,
      [&](VaultList& list) {
        // Erasing before appending keeps one record per address and moves a saved vault to the
        // end: saving A into A, B, C gives B, C, A.
        std::erase_if(list.elements, [&](const Json& element) { return addressOf(element) == vault.address; });
        list.elements.push_back(record);
        return true;
      },
      encodeList);
  if (!written) throw FileError(*url_, "The vault file could not be written.");
}

void FirewallStore::remove(const std::string& id) const {
  if (!url_) return;
  // Without the folder there is no list to remove from, so the caller gets an error before
  // update() is tried.
  if (!std::filesystem::is_directory(url_->parent_path()))
    throw FileError(*url_, "The folder of the vault file does not exist.");
  StoreFile file = vaultFile(*url_, problems_);
  auto written = file.update<VaultList>(
      decodeList,
      [&](VaultList& list) {
        // An id that matches nothing is no error; the list is then written back with the same
        // elements.
        std::erase_if(list.elements, [&](const Json& element) { return addressOf(element) == id; });
        return true;
      },
      encodeList);
  if (!written) throw FileError(*url_, "The vault file could not be written.");
}

}  // namespace qx
