#include "Market/AttemptBook.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/Base58.h"
#include "Foundation/CacheFile.h"
#include "Foundation/Folders.h"
#include "Foundation/JsonCoding.h"
#include "Foundation/ReadStop.h"
#include "Ledger/SolanaIntent.h"
#include "Records/RoundTrip.h"
#include "Solana/FeeAccounts.h"
#include "Solana/SolanaJsonRead.h"
#include "Solana/SolanaSource.h"

namespace qx {
namespace {

using nlohmann::json;
namespace sj = solanajson;

constexpr const char* kFolder = "attempts-v1";

std::optional<Date> earlier(std::optional<Date> a, std::optional<Date> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// The signature pages of one wallet within one load: at most ten pages, while the budget
// lasts and the stop flag is unset.
class Pager {
 public:
  enum class End { met, exhausted, cut };

  struct Walk {
    End end = End::cut;
    std::optional<std::string> newest{};  ///< the first signature listed
    std::optional<std::string> before{};  ///< the cursor where paging ended
    std::optional<Date> oldest{};         ///< the oldest block time listed
  };

  Pager(const SolanaSource& solana, const std::string& wallet, double deadline, const ReadStop* stop,
        const Clock& clock)
      : solana_(solana), wallet_(wallet), deadline_(deadline), stop_(stop), clock_(clock) {}

  bool canGoOn() const {
    return clock_.now() < deadline_ && !(stop_ && stop_->stopped()) && pages_ < AttemptBook::pagesPerLoad;
  }

  // Pages back from `before` until `meet` is met or the listing ends, noting the failed
  // signatures in `record`; on a first read (`meet` none) it lowers `since` and notes when
  // the listing reached the wallet's first transaction.
  Walk walk(std::optional<std::string> before, const std::optional<std::string>& meet, AttemptBook::Saved& record) {
    Walk walk{.before = std::move(before)};
    const bool firstRead = !meet;
    while (true) {
      std::vector<SolanaSource::Signature> page;
      try {
        page = solana_.signatures(wallet_, walk.before, std::nullopt, AttemptBook::pageSize);
      } catch (...) {
        // A failed page ends the paging; what the earlier pages gave stays.
        return walk;
      }
      for (const auto& entry : page) {
        if (meet && entry.signature == *meet) {
          walk.end = End::met;
          return walk;
        }
        if (!walk.newest) walk.newest = entry.signature;
        if (entry.failed && entry.time) record.failed[entry.signature] = *entry.time;
        walk.oldest = earlier(walk.oldest, entry.time);
        if (firstRead) record.since = earlier(record.since, entry.time);
      }
      if (page.size() < static_cast<std::size_t>(AttemptBook::pageSize)) {
        if (firstRead) record.reachedStart = true;
        walk.end = End::exhausted;
        return walk;
      }
      walk.before = page.back().signature;
      if (clock_.now() >= deadline_) return walk;
      ++pages_;
      if ((stop_ && stop_->stopped()) || pages_ >= AttemptBook::pagesPerLoad) return walk;
    }
  }

 private:
  const SolanaSource& solana_;
  const std::string& wallet_;
  double deadline_;
  const ReadStop* stop_;
  const Clock& clock_;
  int pages_ = 0;
};

// Pages the wallet's new signatures into `record`; whether anything new was listed.
bool page(AttemptBook::Saved& record, Pager& pager) {
  using End = Pager::End;
  if (!record.newest) {
    // The first read: everything from the newest transaction back, as far as it gets.
    const auto walk = pager.walk(std::nullopt, std::nullopt, record);
    if (!walk.newest) return false;
    record.newest = walk.newest;
    return true;
  }

  bool changed = false;
  if (record.gap) {
    // An earlier load left a stretch unlisted: it is paged first, from where it stopped.
    auto& gap = *record.gap;
    const auto walk = pager.walk(gap.before, record.newest, record);
    changed = walk.newest.has_value();
    if (walk.end == End::cut) {
      if (walk.before) gap.before = *walk.before;
      gap.at = earlier(gap.at, walk.oldest);
      return changed;
    }
    record.newest = gap.top;
    record.gap.reset();
    changed = true;
  }
  if (!pager.canGoOn()) return changed;

  const auto walk = pager.walk(std::nullopt, record.newest, record);
  if (!walk.newest) return changed;
  if (walk.end == End::cut && walk.before) {
    // Cut off before meeting the old newest: `newest` stays where the listing connects,
    // and the stretch between is kept for the next load.
    record.gap = AttemptBook::Gap{.before = *walk.before, .top = *walk.newest, .at = walk.oldest};
  } else {
    record.newest = walk.newest;
  }
  return true;
}

// The pending signatures to read: those within ten minutes before a buy first, newest
// first within each group; at most 300.
std::vector<std::string> readAttemptList(const AttemptBook::Saved& record, const std::vector<Date>& buyTimes) {
  struct Item {
    std::string signature{};
    Date at{};
    bool near{};
  };
  std::vector<Item> items;
  for (const auto& signature : record.pending()) {
    const Date at = record.failed.at(signature);
    const auto buy = std::lower_bound(buyTimes.begin(), buyTimes.end(), at);
    items.push_back({signature, at, buy != buyTimes.end() && *buy - at <= AttemptBook::nearBuy});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.near != b.near) return a.near;
    if (a.at != b.at) return a.at > b.at;
    return a.signature < b.signature;
  });
  std::vector<std::string> list;
  for (std::size_t i = 0; i < items.size() && i < AttemptBook::readsPerLoad; ++i) list.push_back(items[i].signature);
  return list;
}

std::optional<Date> coveredSince(const AttemptBook::Saved& record) {
  std::optional<Date> covered = record.reachedStart ? std::optional<Date>(AttemptBook::distantPast) : record.since;
  if (!covered) return std::nullopt;
  for (const auto& signature : record.pending()) covered = std::max(*covered, record.failed.at(signature));
  if (record.gap) {
    // Nothing older than the listing above an unlisted stretch counts as read.
    if (!record.gap->at) return std::nullopt;
    covered = std::max(*covered, *record.gap->at);
  }
  return covered;
}

double lamportsOf(const json* info) { return sj::number(info, "lamports").value_or(0); }

}  // namespace

std::vector<std::string> AttemptBook::Saved::pending() const {
  std::vector<std::string> out;
  for (const auto& [signature, at] : failed) {
    if (!tries.contains(signature) && !unread.contains(signature)) out.push_back(signature);
  }
  return out;
}

std::optional<std::filesystem::path> AttemptBook::defaultFolder() {
  try {
    return Folders::cache() / kFolder;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

AttemptBook::AttemptBook(std::optional<std::filesystem::path> folder, const Clock& continuous,
                         const ProblemLog* problems)
    : folder_(std::move(folder)), continuous_(&continuous), problems_(problems) {}

AttemptBook::Found AttemptBook::load(const std::vector<std::string>& wallets, const std::vector<RoundTrip>& trips,
                                     const SolanaSource& solana, double budgetSeconds, const ReadStop* stop) {
  // 1. The deadline.
  const double deadline = continuous_->now() + budgetSeconds;

  // 2. The buy times of the Solana trips, which order the reads.
  std::vector<Date> buyTimes;
  for (const auto& trip : trips) {
    if (trip.asset.network.id() != Network::solana().id()) continue;
    for (const auto& fill : trip.fills) {
      if (fill.side == Fill::Side::buy) buyTimes.push_back(fill.time);
    }
  }
  std::sort(buyTimes.begin(), buyTimes.end());

  // 3.–4. Each wallet in turn.
  Found found;
  for (const auto& wallet : wallets) {
    Saved record = saved(wallet);
    bool changed = false;
    if (budgetSeconds > 0 && !(stop && stop->stopped())) {
      Pager pager(solana, wallet, deadline, stop, *continuous_);
      if (pager.canGoOn()) changed = page(record, pager);

      for (const auto& signature : readAttemptList(record, buyTimes)) {
        if (continuous_->now() >= deadline || (stop && stop->stopped())) break;
        std::optional<json> transaction;
        try {
          transaction = solana.transaction(signature);
        } catch (...) {
          // The signature stays pending for a later load.
        }
        if (!transaction) break;
        if (auto made = makeTry(*transaction, signature, wallet)) {
          record.tries[signature] = std::move(*made);
        } else {
          record.unread.insert(signature);
        }
        changed = true;
      }
      // A cancelled run waits for nothing: the file is left alone.
      if (changed && !ReadStop::cancelled(stop)) store(record, wallet);
    }

    // 5. The hand-over.
    for (const auto& [signature, one] : record.tries) found.tries.push_back(one);
    found.pending += static_cast<std::int64_t>(record.pending().size());
    if (const auto covered = coveredSince(record)) found.coveredSince[wallet] = *covered;
    std::lock_guard lock(mutex_);
    books_[wallet] = std::move(record);
  }
  return found;
}

StoreFile AttemptBook::fileOf(const std::filesystem::path& path) const {
  return StoreFile(path, StoreFile::Options{.area = "attempts", .title = "A failed transactions file", .problems = problems_});
}

AttemptBook::Saved AttemptBook::saved(const std::string& wallet) const {
  {
    std::lock_guard lock(mutex_);
    if (const auto found = books_.find(wallet); found != books_.end()) return found->second;
  }
  const auto path = fileFor(wallet);
  if (!path) return {};
  // A file that does not decode counts as none; the first store sets it aside.
  Saved record = CacheFile::load<Saved>(fileOf(*path)).value.value_or(Saved{});
  std::lock_guard lock(mutex_);
  bases_[wallet] = record;
  return record;
}

void AttemptBook::store(const Saved& record, const std::string& wallet) const {
  const auto path = fileFor(wallet);
  if (!path) return;
  std::lock_guard lock(mutex_);
  const auto base = bases_.find(wallet);
  const Saved before = base == bases_.end() ? Saved{} : base->second;
  if (before == record) return;
  // A record that cannot be written stays in memory, its changes kept for the next store.
  const auto written = CacheFile::update<Saved>(fileOf(*path), [&](Saved& current) {
    mergeAttemptChanges(current, before, record);
    return true;
  });
  if (written) bases_[wallet] = record;
}

void mergeAttemptChanges(AttemptBook::Saved& current, const AttemptBook::Saved& before,
                         const AttemptBook::Saved& after) {
  StoreMerge::applyValue(current.newest, before.newest, after.newest);
  StoreMerge::applyValue(current.since, before.since, after.since);
  StoreMerge::applyValue(current.reachedStart, before.reachedStart, after.reachedStart);
  StoreMerge::apply(current.failed, before.failed, after.failed);
  StoreMerge::apply(current.tries, before.tries, after.tries);
  StoreMerge::applySet(current.unread, before.unread, after.unread);
  StoreMerge::applyValue(current.gap, before.gap, after.gap);
}

std::map<std::string, AttemptBook::Saved> AttemptBook::books() const {
  std::lock_guard lock(mutex_);
  return books_;
}

std::optional<std::filesystem::path> AttemptBook::fileFor(const std::string& wallet) const {
  // Only plain base58 text names a file, so that no wallet text can reach out of the folder.
  if (!folder_ || wallet.empty() || wallet.size() > 64 ||
      !isBase58Text(wallet)) {
    return std::nullopt;
  }
  return *folder_ / (wallet + ".json");
}

std::optional<Try> AttemptBook::makeTry(const json& transaction, const std::string& signature,
                                        const std::string& wallet) {
  // 1. A failed transaction with a block time, paid for by the wallet.
  const json* meta = sj::object(&transaction, "meta");
  const json* err = sj::member(meta, "err");
  const auto blockTime = sj::number(&transaction, "blockTime");
  if (err == nullptr || err->is_null() || !blockTime) return std::nullopt;
  const json* keys = sj::array(sj::object(sj::object(&transaction, "transaction"), "message"), "accountKeys");
  if (keys == nullptr || keys->empty()) return std::nullopt;
  const std::string* payer = sj::text(&keys->front(), "pubkey");
  if (payer == nullptr || *payer != wallet) return std::nullopt;

  // 2.–3. The fee and the base fee of its signatures.
  const double fee = sj::number(meta, "fee").value_or(0) / lamports;
  const json* signatures = sj::array(sj::object(&transaction, "transaction"), "signatures");
  const double count = signatures == nullptr || signatures->empty() ? 1 : static_cast<double>(signatures->size());
  const double baseFee = count * baseFeeLamports / lamports;

  // 4. Coin the wallet sent to tip accounts, outer instructions and inner ones.
  double tipLamports = 0;
  const auto [outer, inner] = SolanaIntent::instructions(transaction);
  for (const auto* list : {&outer, &inner}) {
    for (const auto& instruction : *list) {
      const std::string* program = sj::text(&instruction, "program");
      const json* parsed = sj::object(&instruction, "parsed");
      const std::string* type = sj::text(parsed, "type");
      const json* info = sj::object(parsed, "info");
      const std::string* source = sj::text(info, "source");
      const std::string* destination = sj::text(info, "destination");
      if (program == nullptr || *program != "system" || type == nullptr || *type != "transfer" ||
          source == nullptr || *source != wallet || destination == nullptr ||
          FeeAccounts::kind(*destination) != FeeAccounts::Kind::tip) {
        continue;
      }
      tipLamports += lamportsOf(info);
    }
  }
  const double tip = tipLamports / lamports;

  // 5. The try.
  Try made;
  made.network = Network::solana();
  made.txID = signature;
  made.at = *blockTime;
  made.wallet = wallet;
  made.intent = SolanaIntent::read(transaction, wallet, made.network);
  made.fee = fee;
  made.priority = fee - std::min(baseFee, fee);
  if (tip > 0) made.tip = tip;
  made.onSlippage = SolanaIntent::instructionError(transaction);
  return made;
}

void to_json(json& out, const AttemptBook::Gap& gap) {
  using namespace json_coding;
  out = json::object();
  out["before"] = gap.before;
  out["top"] = gap.top;
  if (gap.at) out["at"] = encodeDate(*gap.at);
}

void from_json(const json& in, AttemptBook::Gap& gap) {
  using namespace json_coding;
  requireObject(in);
  AttemptBook::Gap read;
  read.before = text(in, "before");
  read.top = text(in, "top");
  read.at = optionalDate(in, "at");
  gap = std::move(read);
}

void to_json(json& result, const AttemptBook::Saved& record) {
  using namespace json_coding;
  json out = json::object();
  if (record.newest) out["newest"] = *record.newest;
  if (record.since) out["since"] = encodeDate(*record.since);
  out["reachedStart"] = record.reachedStart;
  json failed = json::object();
  for (const auto& [signature, at] : record.failed) failed[signature] = encodeDate(at);
  out["failed"] = std::move(failed);
  json tries = json::object();
  for (const auto& [signature, one] : record.tries) {
    json coded;  // built apart, so that a try that refuses to be written leaks nothing
    to_json(coded, *one);
    tries[signature] = std::move(coded);
  }
  out["tries"] = std::move(tries);
  out["unread"] = record.unread;
  if (record.gap) out["gap"] = *record.gap;
  assignFinite(result, std::move(out));
}

void from_json(const json& in, AttemptBook::Saved& record) {
  using namespace json_coding;
  requireObject(in);
  AttemptBook::Saved read;
  read.newest = optionalText(in, "newest");
  read.since = optionalDate(in, "since");
  read.reachedStart = flag(in, "reachedStart");
  const json& failed = member(in, "failed");
  requireObject(failed, "failed");
  for (const auto& [signature, at] : failed.items()) read.failed[signature] = decodeDate(at, "failed");
  const json& tries = member(in, "tries");
  requireObject(tries, "tries");
  for (const auto& [signature, one] : tries.items()) read.tries[signature] = one.get<Try>();
  for (auto& signature : texts(in, "unread")) read.unread.insert(std::move(signature));
  if (const json* gap = optionalMember(in, "gap")) {
    AttemptBook::Gap decoded;
    from_json(*gap, decoded);
    read.gap = std::move(decoded);
  }
  record = std::move(read);
}

}  // namespace qx
