/*
 * Keeps one coaching answer for each combination of wallets, ledger policy and advisor as a JSON
 * file, and reads it back. Saving and loading both go through fileURL, so they agree on the path
 * as long as they get the same inputs and folder. The JSON functions at the end throw on bad data;
 * load and save catch that, so a caller sees either an answer or none and gets no report of a
 * failed write.
 */
#include "Coaching/SavedCoaching.h"

#include <openssl/sha.h>

#include <array>
#include <span>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Trades/ReviewMarks.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

/// A saved answer is a few kilobytes; a file far beyond that is not one.
constexpr std::size_t kSavedCoachingReadLimit = std::size_t{4} << 20;

}  // namespace

// A data folder that cannot be determined becomes none; with that, load finds nothing and save
// writes nothing.
std::optional<fs::path> SavedCoaching::folder(const Folders::Environment& environment) {
  try {
    return Folders::data(environment) / "feedback";
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// Hashing gives a name of fixed length that is valid in a file system whatever the key contains.
// The first 12 digest bytes become 24 hex digits, so a name has 29 characters with ".json".
// Changing the text or the cut orphans the files already saved.
std::string SavedCoaching::fileName(std::string_view walletsKey, Advisor advisor) {
  const std::string text = std::string(walletsKey) + "|" + std::string(toString(advisor));
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return hexLower(std::span<const std::uint8_t>(digest.data(), 12)) + ".json";
}

std::optional<fs::path> SavedCoaching::fileURL(const std::vector<Wallet>& wallets, const LedgerPolicy& policy,
                                               Advisor advisor, const std::optional<fs::path>& folder) {
  if (!folder) return std::nullopt;
  return *folder / fileName(ReviewKey::of(wallets, policy), advisor);
}

std::optional<SavedCoaching> SavedCoaching::load(const std::vector<Wallet>& wallets, const LedgerPolicy& policy,
                                                 Advisor advisor, const std::optional<fs::path>& folder) {
  const auto file = fileURL(wallets, policy, advisor, folder);
  if (!file) return std::nullopt;
  try {
    const auto text = AtomicFile::read(*file, kSavedCoachingReadLimit);
    if (!text) return std::nullopt;
    const auto json = json_coding::parseBounded(*text);
    if (!json) return std::nullopt;
    return json->get<SavedCoaching>();
  } catch (const std::exception&) {
    // Missing, unreadable, damaged or of an older form: the trader simply asks again.
    return std::nullopt;
  }
}

// The path uses this answer's own advisor, so answers from different advisors do not overwrite
// each other.
void SavedCoaching::save(const std::vector<Wallet>& wallets, const LedgerPolicy& policy,
                         const std::optional<fs::path>& folder) const {
  const auto file = fileURL(wallets, policy, advisor, folder);
  if (!file) return;
  try {
    const nlohmann::json json = *this;
    // With the replace handler, a byte sequence that is not UTF-8 is written as U+FFFD; the
    // default handler would throw and the answer would not be saved.
    AtomicFile::write(*file, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const std::exception&) {
    // A convenience copy: the answer on screen is unaffected, the earlier file stays whole.
  }
}

void to_json(nlohmann::json& j, const SavedCoaching& saved) {
  const auto date = iso8601(saved.date);
  // An empty text marks a date that cannot be written. Throwing here makes save leave the file
  // alone.
  if (date.empty()) throw EncodingError("a coaching date has no ISO 8601 form");
  nlohmann::json built{{"coaching", saved.coaching}, {"advisor", saved.advisor}, {"by", saved.by},
                       {"date", date}, {"closedTrades", saved.closedTrades}};
  json_coding::assignFinite(j, std::move(built));
}

void from_json(const nlohmann::json& j, SavedCoaching& saved) {
  json_coding::requireObject(j);
  // The fields are gathered in a local value and moved out last, so a throw halfway leaves the
  // caller's object unchanged.
  SavedCoaching read;
  read.coaching = json_coding::member(j, "coaching").get<Coaching>();
  read.advisor = json_coding::member(j, "advisor").get<Advisor>();
  read.by = json_coding::text(j, "by");
  const auto dateText = json_coding::text(j, "date");
  const auto date = parseIso8601(dateText);
  // Whole seconds only, as written: a fraction means some other writer's file.
  if (!date || dateText.find('.') != std::string::npos)
    throw DecodingError::dataCorrupted("\"date\" is not an ISO 8601 date with whole seconds");
  read.date = *date;
  read.closedTrades = json_coding::integer(j, "closedTrades");
  saved = std::move(read);
}

}  // namespace qx
