/*
 * Runs requests for a second opinion as background tasks and publishes how they went through
 * observed fields. A request goes from ask() to Coach::coach, and its outcome comes back either as
 * an answer, kept under the wallets and policy it was asked about, or as an error text. Answers
 * for real wallets go to the save folder and those for the sample stay in memory; load() reads
 * back either kind. New error texts also pass through an observer into the problem log, with the
 * server key replaced.
 */
#include "Model/Advisors.h"

#include <exception>
#include <utility>

#include "Coaching/ClaudeCodeAdvisor.h"
#include "Sample/Sample.h"
#include "Trades/ReviewMarks.h"

namespace qx::app {

namespace {

/// The text a failed request leaves, as the trader reads it.
std::string failureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "Unknown error";
  }
}

/// `text` with every occurrence of `key` replaced: a key shorter than the redaction's own
/// threshold would otherwise pass through to the problem log.
std::string withoutKey(std::string text, const std::optional<std::string>& key) {
  if (!key || key->empty()) return text;
  // The search resumes 5 characters on, the length of "[key]", so a key that itself occurs in the
  // replacement, such as "e", isn't matched again without end. With key "k1", "bad k1 k1" is
  // replaced at 4, searched again from 9 and ends as "bad [key] [key]".
  for (auto at = text.find(*key); at != std::string::npos; at = text.find(*key, at + 5)) {
    text.replace(at, key->size(), "[key]");
  }
  return text;
}

}  // namespace

std::shared_ptr<Advisors> Advisors::make(Setup setup) {
  auto advisors = std::shared_ptr<Advisors>(new Advisors(std::move(setup)));
  if (advisors->setup_.findTool) {
    std::weak_ptr<Advisors> weak = advisors;
    auto environment = advisors->setup_.environment;
    Task<std::optional<std::filesystem::path>>::start(
        [environment](std::stop_token) {
          return ClaudeCodeAdvisor::executable(environment ? *environment : ChildProcess::current());
        },
        [weak](Task<std::optional<std::filesystem::path>>::Outcome outcome) {
          auto alive = weak.lock();
          // A failed search, or one that ends after the model is gone, changes nothing; so does
          // one that found no tool.
          if (!alive || outcome.index() != 0) return;
          if (auto found = std::get<0>(std::move(outcome))) alive->claudeCode = std::move(found);
        });
  }
  return advisors;
}

Advisors::Advisors(Setup setup) : setup_(std::move(setup)) {
  errors.didSet([this](const std::map<Advisor, std::string>& previous) { recordNewErrors(previous); });
}

std::optional<std::filesystem::path> Advisors::folder() const {
  return setup_.folder ? setup_.folder : SavedCoaching::folder();
}

void Advisors::recordNewErrors(const std::map<Advisor, std::string>& previous) {
  if (!setup_.problems) return;
  for (const auto& [advisor, text] : *errors) {
    const auto old = previous.find(advisor);
    // An unchanged text is skipped, so a change to one advisor's entry doesn't record the others
    // again. Because ask() erases the entry first, the same failure met twice in a row is still
    // recorded twice.
    if (old != previous.end() && old->second == text) continue;
    const auto key = keys_.find(advisor);
    const std::string message =
        std::string(toString(advisor)) + ": " + withoutKey(text, key == keys_.end() ? std::nullopt : key->second);
    setup_.problems->record("second opinion", message, setup_.clock->now());
  }
}

void Advisors::load(const std::vector<Wallet>& wallets, const LedgerPolicy& policy) {
  errors.set({});
  if (Sample::isSample(wallets)) {
    const auto found = sampleFeedback->find(ReviewKey::of(wallets, policy));
    feedback = found == sampleFeedback->end() ? std::map<Advisor, SavedCoaching>{} : found->second;
    return;
  }
  feedback.set({});
  const auto where = folder();
  for (const Advisor advisor : kAllAdvisors) {
    if (advisor == Advisor::rules) continue;
    if (auto saved = SavedCoaching::load(wallets, policy, advisor, where)) {
      auto next = *feedback;
      next[advisor] = std::move(*saved);
      feedback = std::move(next);
    }
  }
}

void Advisors::ask(Advisor advisor, std::shared_ptr<const Review> review, TripNotes notes, std::vector<Wallet> wallets,
                   LocalModelServer server, std::function<bool()> current, std::function<void()> done) {
  if (asking->contains(advisor) || !review) {
    if (done) done();
    return;
  }
  {
    auto next = *asking;
    next.insert(advisor);
    asking = std::move(next);
  }
  {
    auto next = *errors;
    next.erase(advisor);
    errors = std::move(next);
  }
  // Set before the request starts, for recordNewErrors() to use if it fails. The refusal above
  // keeps a second request from replacing the key while the first one runs.
  keys_[advisor] = server.apiKey();

  Coach::Setup coachSetup;
  coachSetup.clock = setup_.clock;
  coachSetup.environment = setup_.environment;
  // The request holds the model: an answer that arrives after the window closed is still
  // saved.
  auto self = shared_from_this();
  Task<SavedCoaching>::start(
      [review, notes = std::move(notes), advisor, server, coachSetup](std::stop_token stop) mutable {
        coachSetup.stop = stop;
        return Coach::coach(*review, notes, advisor, server, coachSetup);
      },
      [self, advisor, review, wallets = std::move(wallets), current = std::move(current),
       done = std::move(done)](Task<SavedCoaching>::Outcome outcome) {
        if (outcome.index() == 0) {
          const SavedCoaching& answer = std::get<0>(outcome);
          if (Sample::isSample(wallets)) {
            auto next = *self->sampleFeedback;
            next[ReviewKey::of(wallets, review->policy)][advisor] = answer;
            self->sampleFeedback = std::move(next);
          } else {
            answer.save(wallets, review->policy, self->folder());
          }
          // An empty `current` counts as holding.
          if (!current || current()) {
            // Copied from the field as it stands now, not as it stood at the time of asking, so
            // that answers other advisors gave meanwhile survive.
            auto next = *self->feedback;
            next[advisor] = answer;
            self->feedback = std::move(next);
          }
        } else {
          auto next = *self->errors;
          next[advisor] = failureText(std::get<1>(outcome));
          self->errors = std::move(next);
        }
        // The advisor is released before `done` runs, so `done` may ask it again without being
        // refused.
        auto next = *self->asking;
        next.erase(advisor);
        self->asking = std::move(next);
        if (done) done();
      });
}

}  // namespace qx::app
