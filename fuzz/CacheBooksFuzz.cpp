// libFuzzer target: the program's own books as a damaged disk, another build or another
// program may leave them. The first byte picks the book and the rest is its file: the price
// cache ("prices-v3.json", or the older "prices-v2.json" it takes over), the unwind watch's
// armed positions ("unwind-v1.json"), a saved coaching answer, and a rule book of the
// firewall kept under its policy hash.
//
// Whatever the file holds, reading it never fails, and a change written over it loses
// nothing: the price cache keeps every price of a readable file beside the one added, the
// unwind book every armed position beside the one armed, and a file that does not read is set
// aside whole before anything is written; a coaching answer or a rule book that reads writes
// and reads back as itself.
#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "Coaching/SavedCoaching.h"
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Hex.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ProblemLog.h"
#include "Foundation/UUID.h"
#include "Foundation/Wallet.h"
#include "FuzzFolder.h"
#include "FuzzReplies.h"
#include "Platform/SystemLogMemory.h"
#include "Prices/PriceBook.h"
#include "Records/PriceWant.h"
#include "Unwind/Unwind.h"
#include "Unwind/UnwindBook.h"
#include "Vault/FirewallBooks.h"

namespace {

using namespace qx;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr Date kNow = 1'780'000'000;

class FixedClock final : public Clock {
 public:
  Date now() const override { return kNow; }
};

/// No coins: every price the book holds comes from its file or from `add`.
class NoCoins final : public PriceBook::Coins {
 public:
  bool isCoin(std::string_view) const override { return false; }
  std::map<std::string, std::map<std::int64_t, double>> prices(const std::map<std::string, std::vector<std::int64_t>>&,
                                                               std::stop_token) override {
    return {};
  }
  std::map<std::string, double> current(const std::vector<std::string>&, std::stop_token) override { return {}; }
  std::vector<PricePath::Sample> series(const std::string&, Date, Date, double, std::stop_token) override { return {}; }
};

void write(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The prices of a price cache's text when it reads as one: a JSON object whose "prices" is an
/// object of numbers and whose "misses", when there and not null, is one too.
std::optional<std::map<std::string, double>> priceTable(std::string_view text) {
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  const auto prices = json.find("prices");
  if (prices == json.end() || !prices->is_object()) return std::nullopt;
  std::map<std::string, double> out;
  for (const auto& [key, value] : prices->items()) {
    if (!value.is_number()) return std::nullopt;
    out[key] = value.get<double>();
  }
  if (const auto misses = json.find("misses"); misses != json.end() && !misses->is_null()) {
    if (!misses->is_object()) return std::nullopt;
    for (const auto& [key, value] : misses->items())
      if (!value.is_number()) return std::nullopt;
  }
  return out;
}

void priceCache(std::string_view bytes, bool older) {
  const auto folder = fuzz::freshFolder("prices");
  const fs::path file = folder / std::string(PriceBook::kFileName);
  write(older ? folder / std::string(PriceBook::kOldFileName) : file, bytes);
  const FixedClock clock;
  const auto http = std::make_shared<fuzz::ScriptedHttp>(nullptr, 0);
  PriceBook book(file, http, std::make_shared<NoCoins>(), {}, clock);
  (void)book.snapshot();
  const PriceWant want{AssetID::token(Network::base(), "0x1111111111111111111111111111111111111111"), kNow - 86'400};
  book.add({{want, 2.5}}, {}, 3600);
  const auto written = contents(file);
  if (!written) return;  // the folder is in memory; a failed write is noted, never thrown
  const auto after = priceTable(*written);
  if (!after) std::abort();  // what the book writes reads back as a table
  const auto added = PriceSnapshot::bucket(want.at, 3600);
  if (!added) std::abort();
  const auto addedKey = after->find(PriceSnapshot::cacheKey(want.asset, *added));
  if (addedKey == after->end() || addedKey->second != 2.5) std::abort();
  if (older) return;  // of the older file only the Hyperliquid prices carry over
  if (const auto before = priceTable(bytes)) {
    for (const auto& [key, price] : *before) {
      if (!std::isfinite(price)) continue;  // no JSON form: never written
      const auto kept = after->find(key);
      if (kept == after->end() || kept->second != price) std::abort();
    }
  } else if (contents(folder / (std::string(PriceBook::kFileName) + ".unreadable")) != std::string(bytes)) {
    std::abort();  // a file that does not read is set aside whole
  }
}

void unwindBook(std::string_view bytes) {
  const auto folder = fuzz::freshFolder("unwind");
  const fs::path file = folder / "firewall" / "unwind-v1.json";
  write(file, bytes);
  SystemLogMemory system;
  const ProblemLog problems(folder / "problems.json", system);
  const UnwindBook book(file, &problems);
  const UnwindBook::File before = book.read();
  std::optional<UnwindBook::File> decoded;
  try {
    decoded = UnwindBook::decode(std::string(bytes));
  } catch (const std::exception&) {
  }
  if (decoded ? !(before == *decoded) : !(before == UnwindBook::File{})) std::abort();

  const ArmedPosition position =
      ArmedPosition::make(UUID::random(), "0xvault", "0xtoken", std::nullopt, "0xpool", Attestation::Venue::uniswapV2,
                          kNow, UnwindReading{kNow, 1, 100}, Unwind::always());
  book.arm(position);
  const auto now = contents(file);
  if (now == std::string(bytes)) return;  // nothing written: what was read could not be written again
  UnwindBook::File expected = decoded ? *decoded : UnwindBook::File{};
  std::erase_if(expected.armed, [&](const ArmedPosition& kept) {
    return kept.vault == position.vault && kept.token == position.token;
  });
  expected.armed.push_back(position);
  if (expected.armed.size() > Unwind::most)
    expected.armed.erase(expected.armed.begin(), expected.armed.end() - static_cast<std::ptrdiff_t>(Unwind::most));
  if (!(book.read() == expected)) std::abort();
  if (!decoded && contents(folder / "firewall" / "unwind-v1.json.unreadable") != std::string(bytes)) std::abort();
}

void savedCoaching(std::string_view bytes) {
  const auto folder = fuzz::freshFolder("coaching");
  const auto wallet = Wallet::create("0x2222222222222222222222222222222222222222", "Main", {Network::base()});
  if (!wallet) std::abort();
  const std::vector<Wallet> wallets{*wallet};
  const LedgerPolicy policy;
  for (const Advisor advisor : {Advisor::rules, Advisor::claudeCode, Advisor::local}) {
    const auto file = SavedCoaching::fileURL(wallets, policy, advisor, folder);
    if (!file) std::abort();
    write(*file, bytes);
    const auto loaded = SavedCoaching::load(wallets, policy, advisor, folder);
    if (!loaded) continue;
    loaded->save(wallets, policy, folder);
    const auto again = SavedCoaching::load(wallets, policy, advisor, folder);
    // An answer that reads is written whole and reads back as itself (or, when it has no
    // written form, the file stays as it was and reads as before).
    if (!again || !(*again == *loaded)) std::abort();
  }
}

void ruleBook(std::string_view bytes) {
  const auto folder = fuzz::freshFolder("books");
  std::array<std::uint8_t, 32> hash{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), hash.data());
  write(folder / (FirewallBooks::hex(hash) + ".json"), bytes);
  const FirewallBooks books{folder};
  const auto book = books.book(hash);
  if (!book) return;
  std::array<std::uint8_t, 32> kept{};
  try {
    kept = books.keep(*book);
  } catch (const EncodingError&) {
    return;  // a book with no written form is kept nowhere
  }
  const auto again = books.book(kept);
  if (!again || !(*again == *book)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 5) {
    case 0: priceCache(rest, false); break;
    case 1: priceCache(rest, true); break;
    case 2: unwindBook(rest); break;
    case 3: savedCoaching(rest); break;
    default: ruleBook(rest); break;
  }
  return 0;
}
