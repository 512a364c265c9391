#include "Market/SellerBook.h"

#include <algorithm>
#include <exception>
#include <set>

#include <nlohmann/json.hpp>

#include "Foundation/Backup.h"
#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ReadStop.h"
#include "Ledger/SolanaIntent.h"
#include "Market/PlaceInLine.h"
#include "Records/CashSource.h"
#include "Records/RoundTrip.h"
#include "Solana/SolanaSource.h"

namespace qx {

using nlohmann::json;

namespace {

std::map<std::string, std::string> textMap(const json& object, std::string_view key) {
  using namespace json_coding;
  const json& value = member(object, key);
  requireObject(value, key);
  std::map<std::string, std::string> out;
  for (const auto& [name, text] : value.items()) out[name] = toText(text, key);
  return out;
}

/// The mints of the newest pump.fun trips on Solana, each once, newest first, at most
/// `maxTokens`.
std::vector<std::string> consideredMints(const std::vector<RoundTrip>& trips) {
  std::vector<const RoundTrip*> candidates;
  for (const RoundTrip& trip : trips) {
    if (trip.asset.network == Network::solana() && PlaceInLine::entryFill(trip)) candidates.push_back(&trip);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const RoundTrip* a, const RoundTrip* b) { return a->openedAt > b->openedAt; });
  std::vector<std::string> mints;
  std::set<std::string, std::less<>> seen;
  for (const RoundTrip* trip : candidates) {
    if (mints.size() == SellerBook::maxTokens) break;
    if (seen.insert(trip->asset.address).second) mints.push_back(trip->asset.address);
  }
  return mints;
}

}  // namespace

std::optional<std::filesystem::path> SellerBook::defaultURL() { return Folders::dataFile("sellers-v1.json"); }

SellerBook::SellerBook(std::optional<std::filesystem::path> url, const Clock& continuous, const ProblemLog* problems)
    : url_(std::move(url)), continuous_(&continuous) {
  if (!url_) return;
  file_ = std::make_unique<StoreFile>(
      *url_, StoreFile::Options{.area = "sellers", .title = "The creators and funders file", .problems = problems});
  auto read = CacheFile::load<Saved>(*file_).value;
  if (!read) return;  // a file that cannot be read starts the book empty; the first save sets it aside
  base_ = *read;
  if (!read->version) {
    // The first form kept tokens that found no creator for good; they are asked again.
    std::erase_if(read->creators, [](const auto& entry) { return entry.second.empty(); });
    read->version = 2;
  }
  saved_ = std::move(*read);
}

SellerBook::Saved SellerBook::saved() const {
  std::lock_guard lock(mutex_);
  return saved_;
}

void SellerBook::save() const {
  if (!file_) return;
  // One save at a time, so that an older state never lands after a newer one.
  std::lock_guard saving(saveMutex_);
  std::lock_guard lock(mutex_);
  if (saved_ == base_) return;
  const auto written = CacheFile::update<Saved>(*file_, [&](Saved& current) {
    StoreMerge::apply(current.creators, base_.creators, saved_.creators);
    StoreMerge::apply(current.funders, base_.funders, saved_.funders);
    if (saved_.version != base_.version) current.version = saved_.version;
    return true;
  });
  if (!written) return;
  saved_ = base_ = *written;
  excludeFromBackup(*url_);
}

std::int64_t SellerBook::pendingLocked(const std::vector<std::string>& mints) const {
  std::int64_t pending = 0;
  for (const auto& mint : mints) {
    const auto creator = saved_.creators.find(mint);
    if (creator == saved_.creators.end() ||
        (!creator->second.empty() && !saved_.funders.contains(creator->second))) {
      ++pending;
    }
  }
  return pending;
}

SellerBook::Loaded SellerBook::load(const std::vector<RoundTrip>& trips, const SolanaSource& solana,
                                    PlaceInLine& lines, double budgetSeconds, const ReadStop* stop) {
  const std::vector<std::string> mints = consideredMints(trips);
  bool stored = false;
  if (budgetSeconds > 0) {
    const double deadline = continuous_->now() + budgetSeconds;
    try {
      for (const auto& mint : mints) {
        if (continuous_->now() >= deadline) break;
        if (stop != nullptr && stop->stopped()) break;
        bool askCreator = false;
        {
          std::lock_guard lock(mutex_);
          askCreator = !saved_.creators.contains(mint);
        }
        if (askCreator) {
          const auto found = lines.creator(mint, solana);
          std::lock_guard lock(mutex_);
          stored |= saved_.creators.emplace(mint, found.value_or("")).second;
        }
        std::string creator;
        {
          std::lock_guard lock(mutex_);
          const auto entry = saved_.creators.find(mint);
          if (entry == saved_.creators.end() || entry->second.empty() || saved_.funders.contains(entry->second)) {
            continue;
          }
          creator = entry->second;
        }
        std::string wallet = funder(creator, solana);
        std::lock_guard lock(mutex_);
        stored |= saved_.funders.emplace(creator, std::move(wallet)).second;
      }
    } catch (const std::exception&) {
      // A failed read ends this run's reading; what is left stays pending for a later run.
    }
  }
  // A cancelled run waits for nothing: what was read stays in memory, the file is left alone.
  if (stored && !ReadStop::cancelled(stop)) save();
  std::lock_guard lock(mutex_);
  return Loaded{saved_.creators, saved_.funders, pendingLocked(mints)};
}

SellerBook::Links SellerBook::creatorAndFunder(const std::string& mint, const SolanaSource& solana,
                                               PlaceInLine& lines) {
  bool askCreator = false;
  {
    std::lock_guard lock(mutex_);
    askCreator = !saved_.creators.contains(mint);
  }
  if (askCreator) {
    try {
      if (const auto found = lines.creator(mint, solana)) {
        std::lock_guard lock(mutex_);
        saved_.creators.emplace(mint, *found);
      }
    } catch (const std::exception&) {
      // Nothing is stored; the answer rests on what the book holds.
    }
  }
  std::string creator;
  bool askFunder = false;
  {
    std::lock_guard lock(mutex_);
    const auto entry = saved_.creators.find(mint);
    if (entry == saved_.creators.end() || entry->second.empty()) return {};
    creator = entry->second;
    askFunder = !saved_.funders.contains(creator);
  }
  if (askFunder) {
    try {
      std::string wallet = funder(creator, solana);
      {
        std::lock_guard lock(mutex_);
        saved_.funders.emplace(creator, std::move(wallet));
      }
      save();
    } catch (const std::exception&) {
      // The answer carries no funder, and nothing is stored for it.
    }
  }
  std::lock_guard lock(mutex_);
  Links links{creator, std::nullopt};
  if (const auto entry = saved_.funders.find(creator); entry != saved_.funders.end() && !entry->second.empty()) {
    links.funder = entry->second;
  }
  return links;
}

std::string SellerBook::funder(const std::string& creator, const SolanaSource& solana) {
  // 1–3. The oldest signature: page back from the newest, at most five full pages.
  std::optional<std::string> oldest;
  std::optional<std::string> before;
  for (int page = 1;; ++page) {
    const auto signatures = solana.signatures(creator, before, std::nullopt, pageSize);
    if (signatures.empty()) break;
    oldest = signatures.back().signature;
    if (static_cast<int>(signatures.size()) < pageSize) break;
    if (page == funderPages) return "";  // the history is too long to reach its start
    before = oldest;
  }
  if (!oldest) return "";

  // 4–6. The largest sender of SOL to the creator in that transaction.
  const auto transaction = solana.transaction(*oldest);
  if (!transaction) return "";
  auto [outer, inner] = SolanaIntent::instructions(*transaction);
  outer.insert(outer.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
  const auto received = SolanaSource::nativeTransfers(creator, outer).received;
  const std::pair<const std::string, double>* best = nullptr;
  for (const auto& entry : received) {
    // The map runs in address order, so among equal amounts the first address stays.
    if (best == nullptr || entry.second > best->second) best = &entry;
  }
  if (best == nullptr) return "";

  // 7. An exchange's hot wallet funds thousands of strangers; it links nobody.
  if (CashSources::known(best->first, Network::Family::solana)) return "";
  return best->first;
}

void to_json(json& out, const SellerBook::Saved& saved) {
  json built{{"creators", saved.creators}, {"funders", saved.funders}};
  if (saved.version) built["version"] = *saved.version;
  out = std::move(built);
}

void from_json(const json& in, SellerBook::Saved& saved) {
  using namespace json_coding;
  requireObject(in);
  SellerBook::Saved read;
  read.creators = textMap(in, "creators");
  read.funders = textMap(in, "funders");
  read.version = optionalInteger(in, "version");
  saved = std::move(read);
}

}  // namespace qx
