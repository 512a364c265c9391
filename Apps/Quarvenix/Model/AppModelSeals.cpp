// Seals of the rule book and the trade plans, their stamping at the timestamp calendars, and
// the views of a review that read them.
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Foundation/Http.h"
#include "Model/AppModel.h"
#include "Seals/SealReports.h"
#include "Seals/Seals.h"
#include "Trades/Plans.h"

namespace qx::app {

void SealsModel::keepPlan(const TradePlan& plan) {
  if (showsSample() || plan.isEmpty()) return;
  auto list = *plans;
  list.push_back(plan);
  plans = std::move(list);
  Seal seal;
  try {
    seal = Seals::make(Seal::Kind::plan, plan.id.text(), plan, *clock);
  } catch (const std::exception&) {
    // A plan whose body does not encode stays kept, unsealed.
    return;
  }
  fileSeal(seal, true);
}

void AppModel::sealRulesIfDue() {
  if (showsSample() || !*review) return;
  std::optional<Seal> last;
  for (auto it = seals->rbegin(); it != seals->rend(); ++it) {
    if (it->kind == Seal::Kind::rules) {
      last = *it;
      break;
    }
  }
  const Seals::RuleBook body{*adopted, *rulesText};
  const Date now = *clock;
  if (!Seals::ruleBookDue(body, last, now)) return;
  Seal seal;
  try {
    seal = Seals::make(Seal::Kind::rules, "rules", body, now);
  } catch (const std::exception&) {
    // Not sealable now; the next publication asks again.
    return;
  }
  // Appended at once, so the publications until the book has it see it as the last seal.
  auto list = *seals;
  list.push_back(seal);
  seals = std::move(list);
  fileSeal(seal, false);
}

void SealsModel::fileSeal(const Seal& seal, bool reload) {
  Task<std::vector<Seal>>::start(
      [book = sealBook, seal](std::stop_token) {
        book->add(seal);
        return book->all();
      },
      whileAlive([this, reload](Task<std::vector<Seal>>::Outcome outcome) {
        if (reload && outcome.index() == 0) seals = std::move(std::get<0>(outcome));
        stampSeals();
      }));
}

void SealsModel::stampSeals() {
  if (seals->empty()) {
    if (auto all = sealBook->all(); !all.empty()) seals = std::move(all);
  }
  if (!*sealOutside || stamping_) return;
  stamping_ = true;
  Task<bool>::start(
      [book = sealBook, now = *clock, calendars = setup_.sealCalendars](std::stop_token) {
        return book->stampAndUpgrade(true, now, *HttpClient::shared(), calendars);
      },
      whileAlive([this](Task<bool>::Outcome outcome) {
        if (outcome.index() == 0 && std::get<0>(outcome)) seals = sealBook->all();
        stamping_ = false;
      }));
}

std::optional<SealReport> SealsModel::sealReport(const Review& review) const {
  if (showsSample() || plans->empty()) return std::nullopt;
  return SealReports::make(review.trips, *plans, *seals, setup_.calendar, *clock);
}

std::optional<TradePlan> SealsModel::plan(const RoundTrip& trip) const {
  if (plans->empty() || !*review) return std::nullopt;
  // The token by its network's id and its address.
  const std::string token = trip.asset.savedKey();
  std::vector<TradePlan> candidates;
  for (const auto& plan : *plans) {
    if (plan.asset.savedKey() == token) candidates.push_back(plan);
  }
  std::vector<RoundTrip> trips;
  for (const auto& other : (*review)->trips) {
    if (other.asset.savedKey() == token) trips.push_back(other);
  }
  const auto attached = Plans::attach(candidates, trips);
  const auto found = attached.find(trip.id());
  if (found == attached.end()) return std::nullopt;
  return found->second;
}

std::string LensesModel::slicesExtras() const {
  std::string rules;
  for (const auto& rule : *owner().adopted) {
    if (!rules.empty()) rules += ",";
    rules += rule.id + rule.spec.setting();
  }
  return std::to_string(owner().seals->size()) + "." + std::to_string(owner().plans->size()) + "." + rules;
}

const Slices& LensesModel::slices(const Review& review, const RuleBook& book) const {
  auto extras = slicesExtras();
  const auto trips = static_cast<std::int64_t>(review.trips.size());
  const auto rules = static_cast<std::int64_t>(book.rules.size());
  const bool kept = slicesMemo_ && slicesMemo_->reviewTime == review.generatedAt && slicesMemo_->trips == trips &&
                    slicesMemo_->rules == rules && slicesSeals_ == extras;
  if (kept && slicesMemo_->notes != *owner().notes) {
    // Of the slices only the tags read the notes: a note retags, it does not cut the
    // history again.
    slicesMemo_->result.tags = TagRecord::of(slicesMemo_->result.scored, *owner().notes);
    slicesMemo_->notes = *owner().notes;
  }
  if (!kept) {
    Slices built(review, book, *owner().notes, setup_.calendar);
    built.sealed = owner().sealReport(review);
    slicesMemo_.emplace(SlicesMemo{review.generatedAt, trips, rules, *owner().notes, std::move(built)});
    slicesSeals_ = std::move(extras);
  }
  // The study compares every trip with the field: kept apart from the slices, which a note
  // rebuilds, and read again when the study file changes.
  std::vector<std::string> addresses;
  addresses.reserve(wallets->size());
  for (const auto& wallet : *wallets) addresses.push_back(wallet.address);
  std::string file = "none";
  if (setup_.fieldFile) {
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(*setup_.fieldFile, failed);
    const auto size = failed ? 0 : std::filesystem::file_size(*setup_.fieldFile, failed);
    if (!failed) {
      file = setup_.fieldFile->string() + "|" + std::to_string(time.time_since_epoch().count()) + "|" +
             std::to_string(size);
    }
  }
  const bool fieldKept = fieldMemo_ && fieldMemo_->reviewTime == review.generatedAt && fieldMemo_->trips == trips &&
                         fieldMemo_->adopted == *owner().adopted && fieldMemo_->wallets == addresses &&
                         fieldMemo_->file == file;
  if (!fieldKept) {
    fieldMemo_.emplace(
        FieldMemo{review.generatedAt, trips, *owner().adopted, std::move(addresses), std::move(file), field(review)});
  }
  if (!kept || !fieldKept) slicesMemo_->result.field = fieldMemo_->result;
  return slicesMemo_->result;
}

}  // namespace qx::app
