// The recorded tape: its day files, the spacing of what `record` writes, and reading spans back.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "Foundation/AppLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Backup.h"
#include "Foundation/DecimalText.h"
#include "Foundation/Folders.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/StoreFile.h"
#include "Foundation/TextTrim.h"
#include "Prices/PriceTape.h"

namespace qx {
namespace {


/// The whole file, or none when it is missing or cannot be read.
std::optional<std::string> readTapeFile(const std::filesystem::path& path) {
  try {
    return AtomicFile::read(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// The non-empty pieces of `text` between separators.
/// A line of two decimal numbers: the time in seconds since 1970 and the price.
std::optional<PricePath::Sample> readLine(std::string_view line) {
  const auto fields = splitPieces(line, ',');
  if (fields.size() != 2) return std::nullopt;
  const auto time = parseDecimalText(fields[0]);
  const auto price = parseDecimalText(fields[1]);
  if (!time || !price) return std::nullopt;
  return PricePath::Sample{*time, *price};
}

/// The shortest text that reads back as the same double: plain digits with a decimal point,
/// and exponent form for very small or very large values.
std::string priceText(double price) {
  char buffer[64];
  const double magnitude = std::abs(price);
  const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, price, plain ? std::chars_format::fixed : std::chars_format::scientific);
  if (error != std::errc{}) return {};
  std::string text(buffer, end);
  if (plain && text.find('.') == std::string::npos) text += ".0";
  return text;
}


}  // namespace

PriceTape::PriceTape(std::optional<std::filesystem::path> directory, std::shared_ptr<const HttpClient> session,
                     std::string dexScreenerOrigin, const Clock& clock, const ProblemLog* problems)
    : directory_(std::move(directory)),
      session_(session ? std::move(session) : HttpClient::shared()),
      origin_(std::move(dexScreenerOrigin)),
      clock_(&clock),
      problems_(problems) {}

void PriceTape::writeFailed(const std::string& why) const {
  // The tape is one store of many files: its folder names it, so a failing disk is noted
  // once, not once per token and day.
  if (!WriteFailures::first(*directory_)) return;
  const std::string message = "A price sample could not be written to the price tape: " + why;
  if (problems_ != nullptr) problems_->record("tapes", message, clock_->now());
  else AppLog::logger("tapes").error(message);
}

std::optional<std::filesystem::path> PriceTape::defaultDirectory() {
  try {
    return Folders::cache() / std::string(kFolderName);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> PriceTape::dayFileName(Date time) {
  if (!std::isfinite(time)) return std::nullopt;
  // The ISO 8601 form cuts toward the past, so its first ten characters name the UTC day.
  const std::string stamp = iso8601(time);
  if (stamp.size() < 10) return std::nullopt;
  return stamp.substr(0, 10) + ".csv";
}

std::optional<std::filesystem::path> PriceTape::assetFolder(const AssetID& asset) const {
  if (!directory_ || !isPlainAddress(asset.network.id()) || !isPlainAddress(asset.address)) return std::nullopt;
  return *directory_ / asset.network.id() / asset.address;
}

void PriceTape::append(const AssetID& asset, Date time, double price) const {
  const auto folder = assetFolder(asset);
  const auto name = dayFileName(time);
  const auto seconds = wholeSecondsText(time);
  const std::string priceField = priceText(price);
  if (!folder || !name || !seconds || priceField.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  excludeFromBackup(*directory_);
  const std::string line = *seconds + "," + priceField + "\n";
  const auto file = *folder / *name;
  if (std::filesystem::exists(file, ignored)) {
    // Only ever appended to; a file that does not open loses this sample and stays as it is.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (out) out.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (out) out.flush();
    if (!out) return writeFailed("the day's file could not be added to.");
    WriteFailures::cleared(*directory_);
    return;
  }
  try {
    AtomicFile::write(file, line);
  } catch (const std::exception& error) {
    return writeFailed(error.what());
  }
  WriteFailures::cleared(*directory_);
}

std::optional<PriceTape::Last> PriceTape::lastToday(const AssetID& asset) const {
  const auto folder = assetFolder(asset);
  const auto name = dayFileName(clock_->now());
  if (!folder || !name) return std::nullopt;
  const auto text = readTapeFile(*folder / *name);
  if (!text) return std::nullopt;
  const auto lines = splitPieces(*text, '\n');
  if (lines.empty()) return std::nullopt;
  const auto sample = readLine(lines.back());
  if (!sample) return std::nullopt;
  return Last{sample->time, sample->price};
}

int PriceTape::record(const std::vector<AssetID>& assets, Date now) {
  if (assets.empty()) return 0;
  // The request runs without the lock, so `samples` answers meanwhile.
  const auto prices = currentPrices(assets, *session_, origin_);

  std::lock_guard lock(mutex_);
  int taken = 0;
  for (const auto& [asset, price] : prices) {
    if (!(price > 0) || !std::isfinite(price)) continue;
    const std::string key = asset.priceKey();
    std::optional<Last> previous;
    if (const auto found = last_.find(key); found != last_.end()) previous = found->second;
    else previous = lastToday(asset);
    if (previous && previous->price == price && now - previous->time < kSpacing) continue;
    append(asset, now, price);
    last_.insert_or_assign(key, Last{now, price});
    ++taken;
  }
  return taken;
}

std::vector<PricePath::Sample> PriceTape::samples(const AssetID& asset, Date from, Date to) const {
  const auto folder = assetFolder(asset);
  if (!folder || !std::isfinite(from) || !std::isfinite(to) || from > to) return {};
  std::lock_guard lock(mutex_);
  std::vector<PricePath::Sample> found;
  for (Date day = std::floor(from / kSecondsPerDay) * kSecondsPerDay; day <= to; day += kSecondsPerDay) {
    const auto name = dayFileName(day);
    if (!name) continue;
    const auto text = readTapeFile(*folder / *name);
    if (!text) continue;
    for (const auto line : splitPieces(*text, '\n')) {
      const auto sample = readLine(line);
      if (sample && sample->time >= from && sample->time <= to) found.push_back(*sample);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const PricePath::Sample& a, const PricePath::Sample& b) { return a.time < b.time; });
  return found;
}

}  // namespace qx
