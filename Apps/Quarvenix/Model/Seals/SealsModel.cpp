// Seals of the rule book and the trade plans, their stamping at the timestamp calendars, and
// the views of a review that read them.
#include "Model/Seals/SealsModel.h"

#include <exception>
#include <filesystem>
#include <utility>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"
#include "Foundation/ProblemLog.h"
#include "Model/AppSetup.h"
#include "Model/SampleWallets.h"
#include "SavedState/SavedState.h"
#include "Seals/SealReports.h"
#include "Trades/Plans.h"

namespace qx::app {

SealsModel::SealsModel(SavedState& saved, const Observed<std::vector<Wallet>>& wallets,
                       const Observed<std::shared_ptr<const Review>>& review, const Observed<Date>& clock,
                       const ProblemLog& problems, const AppSetup& setup)
    : saved_(saved), wallets_(wallets), review_(review), clock_(clock), setup_(setup) {
  {
    // Stamping runs on workers may outlive the model: the book reports to a problem log of
    // its own (the same file), kept alive as long as the book.
    struct SealStore {
      ProblemLog problems;
      SealBook book;
      SealStore(const ProblemLog& log, const std::optional<std::filesystem::path>& file, const Clock& clock)
          : problems(log), book(file, clock, &problems) {}
    };
    auto store = std::make_shared<SealStore>(problems, setup_.sealFile, *setup_.clock);
    sealBook = std::shared_ptr<SealBook>(store, &store->book);
    // The book's seals from the start, so the first publication compares the rule book with
    // the last one sealed rather than sealing it again at every launch.
    seals.initialise(sealBook->all());
  }
  plans.initialise(saved_.plans());
  sealOutside.initialise(saved_.sealOutside());
  plans.didSet([this](const std::vector<TradePlan>&) { saved_.setPlans(*plans); });
  sealOutside.didSet([this](const bool&) {
    saved_.setSealOutside(*sealOutside);
    MainQueue::post(life_.guard([this] { stampSeals(); }));
  });
}

SealsModel::~SealsModel() { life_.end(); }

bool SealsModel::showsSample() const { return areSampleWallets(*wallets_); }

void SealsModel::readBack() { plans = saved_.plans(); }

void SealsModel::keepPlan(const TradePlan& plan) {
  if (showsSample() || plan.isEmpty()) return;
  auto list = *plans;
  list.push_back(plan);
  plans = std::move(list);
  Seal seal;
  try {
    seal = Seals::make(Seal::Kind::plan, plan.id.text(), plan, *clock_);
  } catch (const std::exception&) {
    // A plan whose body does not encode stays kept, unsealed.
    return;
  }
  fileSeal(seal, true);
}

void SealsModel::sealRulesIfDue(const Seals::RuleBook& body) {
  if (showsSample() || !*review_) return;
  std::optional<Seal> last;
  for (auto it = seals->rbegin(); it != seals->rend(); ++it) {
    if (it->kind == Seal::Kind::rules) {
      last = *it;
      break;
    }
  }
  const Date now = *clock_;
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
      life_.guard([this, reload](Task<std::vector<Seal>>::Outcome outcome) {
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
      [book = sealBook, now = *clock_, calendars = setup_.sealCalendars](std::stop_token) {
        return book->stampAndUpgrade(true, now, *HttpClient::shared(), calendars);
      },
      life_.guard([this](Task<bool>::Outcome outcome) {
        if (outcome.index() == 0 && std::get<0>(outcome)) seals = sealBook->all();
        stamping_ = false;
      }));
}

std::optional<SealReport> SealsModel::sealReport(const Review& review) const {
  if (showsSample() || plans->empty()) return std::nullopt;
  return SealReports::make(review.trips, *plans, *seals, setup_.calendar, *clock_);
}

std::optional<TradePlan> SealsModel::plan(const RoundTrip& trip) const {
  if (plans->empty() || !*review_) return std::nullopt;
  // The token by its network's id and its address.
  const std::string token = trip.asset.savedKey();
  std::vector<TradePlan> candidates;
  for (const auto& plan : *plans) {
    if (plan.asset.savedKey() == token) candidates.push_back(plan);
  }
  std::vector<RoundTrip> trips;
  for (const auto& other : (*review_)->trips) {
    if (other.asset.savedKey() == token) trips.push_back(other);
  }
  const auto attached = Plans::attach(candidates, trips);
  const auto found = attached.find(trip.id());
  if (found == attached.end()) return std::nullopt;
  return found->second;
}

std::optional<Seal> SealsModel::seal(const TradePlan& plan) const {
  const std::string ref = plan.id.text();
  for (const Seal& kept : *seals) {
    if (kept.kind == Seal::Kind::plan && kept.ref == ref) return kept;
  }
  return std::nullopt;
}


}  // namespace qx::app
