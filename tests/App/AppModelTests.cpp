/*
 * Drives a whole AppModel against a scripted reviewer, a settings store in the test's own folder
 * and hand-fed network reports, and checks what it saves, reads and publishes. A test queues
 * answers with reviewer->then(), builds the model, sets its wallets and calls runReview(), whose
 * first flag asks for a fresh fetch and whose second makes the run quiet. Reads take the queued
 * answers in order, and with none left they succeed with an empty review. Results arrive through
 * the main queue, so settle() has to run before the outcome is checked. Values meant to be found
 * at start are stored before build().
 */
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Foundation/Redaction.h"
#include "Sample/SampleReviewer.h"
#include "Trades/ReviewMarks.h"

namespace qx::app {
namespace {

// ---- Settings ---------------------------------------------------------------------------

TEST_F(ModelHarness, SettingsReadTheirDefaultsAndSaveOnEveryWrite) {
  // A flag stored as another kind reads as its default: true for the three that default on.
  defaults->set("menuBar", std::string("yes"));
  defaults->set("notify", std::string("yes"));
  AppModel& m = build();

  struct Flag {
    const char* key;
    // A reference into the model, so a write through the table runs the real field's observer.
    Observed<bool>& field;
    // The value the field takes when its key is missing or holds another kind.
    bool absent;
  };
  const std::vector<Flag> flags = {
      {"nativeIsPosition", m.nativeIsPosition, false}, {"menuBar", m.menuBar, true},
      {"notify", m.notify, false},                     {"askTags", m.askTags, false},
      {"watchClipboard", m.watchClipboard, false},     {"sessionHUD", m.sessionHUD, false},
      {"cardOnPages", m.cardOnPages, false},           {"askThesis", m.askThesis, false},
      {"hotKeys", m.hotKeys, true},                    {"comparePublic", m.comparePublic, true},
      {"keepLooks", m.keepLooks, false},               {"examine", m.examine, false},
      {"sealOutside", m.sealOutside, false},           {"journalAuto", m.journalAuto, false},
      {"blockSites", m.blockSites, false},             {"gate", m.gate, false},
      {"logDays", m.logDays, false},                   {"startHereClosed", m.startHereClosed, false},
      {"openedCostliest", m.openedCostliest, false},   {"changedARule", m.changedARule, false},
  };
  // Writes the opposite of the default, so a save that did not happen cannot pass for one that
  // did. The store is read straight after, because saving is part of the assignment.
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.key);
    EXPECT_EQ(*flag.field, flag.absent);
    flag.field = !flag.absent;
    EXPECT_EQ(defaults->boolean(flag.key), !flag.absent);
  }

  EXPECT_TRUE(m.wallets->empty());
  EXPECT_FALSE(m.journalFolder->has_value());
  EXPECT_EQ(*m.rulesFolder, folders_ / "XDG_DATA_HOME" / "Quarvenix");
  // The tag keys are arranged and written at once, even with no tags in use.
  EXPECT_EQ(defaults->texts("tagKeys"), std::vector<std::string>(9, ""));

  // An account size of zero or less removes the key.
  m.accountSize = 2500.0;
  // A positive size is stored first, so that the zero below has a key to remove.
  EXPECT_EQ(defaults->real("accountSize"), 2500.0);
  m.accountSize = 0.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
  m.accountSize = -5.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
}

TEST_F(ModelHarness, AnEqualAssignmentRunsTheObserverWithoutNotifying) {
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  // Lets the work started by the wallet change end before the two counts are taken.
  settle();
  const auto before = m.nativeIsPosition.notifications();
  const auto reads = reviewer->requests().size();
  // With the key gone, finding false again below can only come from a new save.
  defaults->remove("nativeIsPosition");

  m.nativeIsPosition = false;  // the value it already holds
  EXPECT_EQ(m.nativeIsPosition.notifications(), before);
  EXPECT_EQ(defaults->boolean("nativeIsPosition"), false);  // saved again
  settle();
  // Exactly one more read: an equal assignment still runs the observer, which saves and reads
  // again, while subscribers hear nothing.
  EXPECT_EQ(reviewer->requests().size(), reads + 1);  // and a visible run followed

  m.nativeIsPosition = true;
  EXPECT_EQ(m.nativeIsPosition.notifications(), before + 1);
}

TEST_F(ModelHarness, TheSampleChangesRuleStateInMemoryOnly) {
  // The vault and the note are the trader's own and are stored before the model starts on the
  // sample's wallets. The test follows them to show that the sample neither displays nor
  // overwrites them.
  Vault vault{Vault::Kind::safe, kOther, Network::base(), kAddress, std::nullopt, std::nullopt, std::nullopt};
  SavedState(*defaults).setVault(vault);
  SavedState(*defaults).setTripNotes({{"t1", TripNote{{"fomo"}, ""}}});
  storeWallets(Sample::wallets());
  AppModel& m = build();

  EXPECT_FALSE(m.vault->has_value());  // the sample's wallets read no vault
  EXPECT_EQ(*m.sampleReviewer, sampleReviewer);
  EXPECT_EQ(*m.adopted, Sample(kNow, Calendar::utc()).adopted);
  EXPECT_TRUE(m.notes->empty());
  // The stored values stay the trader's own.
  EXPECT_TRUE(SavedState(*defaults).adoptedRules().empty());
  // The model shows no notes while the sample is on, yet the stored one is still there.
  EXPECT_EQ(SavedState(*defaults).tripNotes().size(), 1U);
  EXPECT_TRUE(SavedState(*defaults).vault().has_value());

  // Rule state changes in the model only. Saving it here would replace the trader's own choices
  // with those made on the sample.
  m.leftOut = {{"base:" + kOther, "TOK"}};
  m.ruleChoices = {{"rule", false}};
  EXPECT_TRUE(SavedState(*defaults).leftOut().empty());
  EXPECT_TRUE(SavedState(*defaults).ruleChoices().empty());
  // Other settings save as usual, and the first choice marks that a rule was changed.
  EXPECT_TRUE(*m.changedARule);
  EXPECT_EQ(defaults->boolean("changedARule"), true);
  m.askTags = true;
  EXPECT_EQ(defaults->boolean("askTags"), true);
}

TEST_F(ModelHarness, ThePolicySkipsLeftOutKeysOfUnknownNetworks) {
  AppModel& m = build();
  m.leftOut = {{"base:" + kOther, "TOK"}, {"nowhere:0xabc", "X"}};
  // The setting keeps both entries. Only policy() drops the one whose network it does not know, so
  // nothing the user left out is lost from the setting.
  EXPECT_EQ(m.leftOut->size(), 2U);
  const LedgerPolicy policy = m.policy();
  ASSERT_EQ(policy.leftOut.size(), 1U);
  EXPECT_EQ(policy.leftOut.begin()->address, kOther);
}

// ---- The review run ---------------------------------------------------------------------------

TEST_F(ModelHarness, NoWalletsClearTheReviewWithoutARead) {
  AppModel& m = build();
  m.runReview(false, false);
  settle();
  // With no wallets the run ends before any read, so there is no progress, no request and no log
  // line.
  EXPECT_EQ(*m.review, nullptr);
  EXPECT_FALSE(m.progress->has_value());
  EXPECT_TRUE(reviewer->requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

// Three requests arrive while the first read runs. The two visible ones become a single rerun and
// the quiet one is dropped, so two reads are made in all.
TEST_F(ModelHarness, VisibleRequestsDuringARunFoldIntoOneUserPass) {
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  bool finished = false;
  m.runReview(false, false, [&] { finished = true; });
  // Progress is set within the call itself, before any worker has answered.
  ASSERT_TRUE(m.progress->has_value());
  EXPECT_EQ(**m.progress, "The read starts…");
  m.runReview(true, false);
  m.runReview(false, false);
  m.runReview(false, true);  // quiet while a run goes: dropped
  EXPECT_TRUE(*m.rerun);
  settle();

  EXPECT_TRUE(finished);
  EXPECT_EQ(reviewer->requests().size(), 2U);
  // The request for a fresh fetch survives the folding: the caches are forgotten once, for the
  // rerun.
  EXPECT_EQ(reviewer->forgets.load(), 1);
  EXPECT_FALSE(*m.rerun);
  // Both flags are cleared again, or each later run would start another.
  EXPECT_FALSE(*m.refetchNext);
  ASSERT_NE(*m.review, nullptr);
  EXPECT_TRUE(logged("Read started: user, wallets: 1"));
  EXPECT_TRUE(logged("Read ended: user in 0 s, 0 trades, 0 unread"));
  // Visible and quiet passes read from the caches only, from 30 days back.
  EXPECT_EQ(reviewer->requests()[0].pathBudget, 0);
  EXPECT_EQ(reviewer->requests()[0].since, kNow - AppModel::firstLookSpan);
}

TEST_F(ModelHarness, APublicSolanaEndpointShortensTheFirstLook) {
  reviewer->solanaNote = "public endpoint";
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, true);
  settle();
  ASSERT_EQ(reviewer->requests().size(), 1U);
  // With the reviewer naming a public endpoint, the read starts from the shorter span instead of
  // firstLookSpan.
  EXPECT_EQ(reviewer->requests()[0].since, kNow - AppModel::firstGlanceSpan);
}

TEST_F(ModelHarness, AVisibleRequestCancelsTheOlderRead) {
  // This gate is never opened, so the older read can end only when its stop token is triggered.
  Gate never;
  // An answer reaching back only 7 days is a first look, which makes the model go on to an older
  // read.
  reviewer->then(firstLook(kNow - 7 * 86'400));
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) -> Review {
    if (!never.pass(stop)) throw std::runtime_error("cancelled");
    return complete();
  });
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, false);
  // Waits for the older read to start and not for everything to end, since that read cannot finish
  // by itself.
  until([&] { return *m.olderRead != nullptr; });
  EXPECT_EQ(*m.olderSince, kNow - AppModel::firstLookSpan);
  EXPECT_EQ(**m.progress, "Reading your last 30 days…");

  m.runReview(false, false);
  settle();
  // The exception thrown on the stop counts as a cancelled read, so neither error field is set.
  EXPECT_TRUE(logged("Read stopped: older history"));
  EXPECT_FALSE(m.olderError->has_value());
  EXPECT_FALSE(m.error->has_value());
  // The user pass after it read again (and its own first look led to nothing more here).
  ASSERT_EQ(reviewer->requests().size(), 3U);
  EXPECT_EQ(reviewer->requests()[1].since, kNow - AppModel::firstLookSpan);
}

TEST_F(ModelHarness, AResultReadForOtherWalletsIsDropped) {
  Gate gate;
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) -> Review {
    gate.pass(stop);
    return complete();
  });
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, true);
  // The wallets change while the read is held at the gate. Its result covers one wallet of the two
  // and must not be published as the review of both.
  m.wallets = {wallet(kAddress), wallet(kOther)};
  gate.open();
  settle();
  EXPECT_EQ(*m.review, nullptr);
}

TEST_F(ModelHarness, WalletsMatchWithTheirAddressesNormalised) {
  Gate gate;
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) -> Review {
    gate.pass(stop);
    return complete();
  });
  AppModel& m = build();
  const Wallet lower = wallet("0xabcdefabcdefabcdefabcdefabcdefabcdefabcd");
  // The same wallet as a decoded list may hold it: in checksum case.
  Wallet upper = lower;
  // Written into the field directly, so the mixed case stays as a stored list could hold it.
  upper.address = "0xABCDEFabcdefABCDEFabcdefABCDEFabcdefABCD";
  // Plain equality tells the two apart, so the model has to compare through sameWallets() or it
  // would drop the result.
  ASSERT_NE(lower, upper);
  EXPECT_TRUE(AppModel::sameWallets({lower}, {upper}));
  EXPECT_FALSE(AppModel::sameWallets({lower}, {wallet(kOther)}));

  // The read starts with one spelling and ends while the model holds the other.
  m.wallets = {upper};
  m.runReview(false, true);
  m.wallets = {lower};
  gate.open();
  settle();
  EXPECT_NE(*m.review, nullptr);  // not dropped as a read of other wallets
}

// A visible failure and a quiet one both leave the earlier review in place but report in different
// fields: staleError for the visible run, refreshError for the quiet one.
TEST_F(ModelHarness, AFailedReadKeepsTheEarlierReview) {
  reviewer->then(complete());
  reviewer->then(withUnread("Main", "Base: the explorer did not answer."));
  reviewer->then(withUnread("Main", "Base: the explorer did not answer."));
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, false);
  settle();
  const auto kept = *m.review;
  ASSERT_NE(kept, nullptr);

  m.runReview(false, false);
  settle();
  // Compares pointers, not contents: the same review object is still published.
  EXPECT_EQ(*m.review, kept);
  ASSERT_TRUE(m.staleError->has_value());
  EXPECT_EQ((*m.staleError)->message, "Main: Base: the explorer did not answer.");
  EXPECT_EQ((*m.staleError)->at, kNow);
  EXPECT_EQ(*m.errorCause, SourceError::Cause::offline);
  EXPECT_EQ(Announcer::shared().spoken().back(), "The read stopped with an error.");

  // The same from a quiet pass goes to the refresh error alone.
  m.staleError = std::nullopt;
  // Cleared first, so the check after the quiet run shows that this run did not set it.
  m.runReview(false, true);
  settle();
  EXPECT_EQ(*m.review, kept);
  EXPECT_EQ(*m.refreshError, "Main: Base: the explorer did not answer.");
  EXPECT_FALSE(m.staleError->has_value());
  EXPECT_FALSE(m.error->has_value());
  // Both texts were recorded as problems.
  const auto problems = m.problems.entries();
  ASSERT_GE(problems.size(), 2U);
  EXPECT_EQ(problems.back().area, "refresh");
}

TEST_F(ModelHarness, AFailureShowsNoKeyAndClearsTheReview) {
  const std::string key = "SECRETKEY0123456789ABCDEF";
  // The key has to be registered before the failures happen, because the redactor is told here
  // which text is secret.
  Redact::addSecret(key);
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    throw SourceError::keyRefused(Network::base(),
                                  "the explorer refused https://api.example.test/v2/api?apikey=" + key + "&module=account");
  });
  // The first failure carries the key as a named parameter, this one in the path of the address,
  // with no name in front of it.
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    throw SourceError::unreachable(Network::solana(), "no answer from https://node.example.test/" + key);
  });
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.notifyRead = true;
  m.runReview(false, false);
  settle();
  // There is no earlier review to keep, so the failure goes to error and the review stays empty.
  EXPECT_EQ(*m.review, nullptr);
  ASSERT_TRUE(m.error->has_value());
  EXPECT_EQ(m.error->value().find(key), std::string::npos) << **m.error;
  EXPECT_EQ(m.error->value().find("apikey="), std::string::npos) << **m.error;
  EXPECT_EQ(*m.errorCause, SourceError::Cause::keyRefused);
  // A failed read also withdraws the wish to be told when the read is done.
  EXPECT_FALSE(*m.notifyRead);

  m.runReview(false, true);
  settle();
  ASSERT_TRUE(m.refreshError->has_value());
  EXPECT_EQ(m.refreshError->value().find(key), std::string::npos) << **m.refreshError;
  // The same texts go to the problem list and the log, which the user may hand on, so both are
  // searched for the key as well.
  for (const auto& problem : m.problems.entries()) EXPECT_EQ(problem.message.find(key), std::string::npos);
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(key), std::string::npos);
}

TEST_F(ModelHarness, AnOfflineFailureReadsAgainOnceTheNetworkIsBack) {
  using Status = PathMonitor::Status;
  reviewer->then([](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    throw TransportError(TransportFailure::notConnectedToInternet);
  });
  reviewer->then(withUnread("Main", "Base: no connection."));  // offline again: one wait
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, true);
  settle();
  ASSERT_TRUE(m.refreshError->has_value());
  ASSERT_TRUE(m.connection.waiting());
  m.runReview(false, true);
  settle();
  // The second offline failure finds a wait already going and adds no further monitor.
  EXPECT_EQ(monitors.count(), 1U);

  // A monitor first reports the state it finds. Reading on that report would repeat a failed read
  // at once with nothing changed, so the count stays at 2.
  monitors.send(0, Status::satisfied);  // the first report: no change of the network
  settle();
  EXPECT_EQ(reviewer->requests().size(), 2U);
  monitors.send(0, Status::unsatisfied);
  // Only the step from unsatisfied to satisfied counts as the connection coming back.
  monitors.send(0, Status::satisfied);
  settle();
  EXPECT_EQ(reviewer->requests().size(), 3U);  // exactly one quiet run
  EXPECT_FALSE(m.connection.waiting());        // it succeeded: nothing waits
  std::size_t back = 0;
  // Each comparison adds 1 or 0, so this counts the matching lines.
  for (const auto& line : log.lines()) back += line.message == "Connection back: reading again";
  EXPECT_EQ(back, 1U);
}

TEST_F(ModelHarness, PendingReadsFollowUpOnlyWhileTheyFall) {
  // The first answer leaves 12 reads pending, so a price path pass follows. It also returns 12,
  // and since the number did not fall no third pass is made. Without that rule a source that never
  // answers would be asked for ever.
  reviewer->then(complete(12));
  reviewer->then(complete(12));
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, false);
  settle();
  const auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[1].pathBudget, PricePaths::geckoBudget);
  EXPECT_NE(requests[1].stop, nullptr);
  EXPECT_TRUE(logged("Read started: price paths, wallets: 1"));
}

TEST_F(ModelHarness, OpenPositionsGetOnePoolPass) {
  Review withOpen = complete();
  // The open trip is what calls for a pool pass; the test without open positions further down gets
  // none.
  withOpen.trips = {openTrip(kOther)};
  reviewer->then(withOpen);
  reviewer->then(withOpen);
  reviewer->then(withOpen);
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, false);
  settle();
  auto requests = reviewer->requests();
  // The read itself and one pool pass after it.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_TRUE(requests[1].watchBook);
  EXPECT_TRUE(logged("Read started: pools, wallets: 1"));
  // The pools were read for these wallets: the next visible run has no pool pass.
  m.runReview(false, false);
  settle();
  EXPECT_EQ(reviewer->requests().size(), 3U);
}

TEST_F(ModelHarness, QuietPassesReadWhatTheFollowedRulesWatchOfOpenPositions) {
  Review withOpen = complete();
  withOpen.trips = {openTrip(kOther)};
  // Every read takes one answer from the queue, so enough are queued to keep the position open
  // through all runs; an empty review would end the watching.
  for (int i = 0; i < 6; ++i) reviewer->then(withOpen);
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.runReview(false, false);
  settle();
  // Returns the request the quiet run itself made, the first one after the earlier count, since
  // other passes may follow it. If no request came, an empty one is returned so that the index
  // stays in range.
  auto quietPass = [&] {
    const auto before = reviewer->requests().size();
    m.runReview(false, true);
    settle();
    const auto requests = reviewer->requests();
    EXPECT_GT(requests.size(), before);
    return requests.size() > before ? requests[before] : Reviewer::Request{};
  };

  // A room rule reads the rooms of the open position; it needs no prices.
  m.adopted = {AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, std::nullopt, "Room", {}, kNow)};
  auto request = quietPass();
  EXPECT_TRUE(request.watchRooms);
  EXPECT_FALSE(request.watchBook);
  // A price stop reads live prices; a rule on another network sees no open position.
  m.adopted = {AdoptedRule::make("price", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Stop", {}, kNow),
               AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, Network::solana(), "Room", {}, kNow)};
  // The flags swap. The price stop asks for the book, and the room rule now covers Solana alone,
  // where this review has no open position.
  request = quietPass();
  EXPECT_FALSE(request.watchRooms);
  EXPECT_TRUE(request.watchBook);
}

// The counterpart of the test above: the same two kinds of rule are followed, but with no open
// trip there is nothing to watch, and both flags stay off.
TEST_F(ModelHarness, QuietPassesWatchNothingWithoutOpenPositions) {
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.adopted = {AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, std::nullopt, "Room", {}, kNow),
               AdoptedRule::make("price", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Stop", {}, kNow)};
  m.runReview(false, false);
  settle();
  m.runReview(false, true);
  settle();
  const auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_FALSE(requests[1].watchRooms);
  EXPECT_FALSE(requests[1].watchBook);
}

// The history is read in three steps: 7 days, then 30 days, then everything. The first answer and
// the complete one each post a notice; the step between them posts none.
TEST_F(ModelHarness, AFirstLookLeadsToOlderReadsAndTheTwoNotices) {
  const Date weekAgo = kNow - 7 * 86'400;
  reviewer->then(firstLook(weekAgo));
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler& progress, std::stop_token) {
    ReviewProgress report;
    ReviewProgress::Read read;
    read.network = Network::base();
    read.address = kAddress;
    // 120 of 400 transactions are done, so olderLeft becomes 400 - 120 = 280.
    read.state = ReviewProgress::Read::Fetching{120, 400};
    report.reads.push_back(read);
    progress(report);
    return firstLook(kNow - AppModel::firstLookSpan);
  });
  reviewer->then(complete());
  AppModel& m = build();
  m.wallets = {wallet(kAddress)};
  m.notifyRead = true;
  std::vector<std::string> lines;
  // The subscription is held in a variable because it has to live through the run for the lines to
  // be collected.
  auto watching = m.progress.subscribe([&] {
    // Progress becomes empty when a run ends, so only real texts are kept.
    if (*m.progress) lines.push_back(**m.progress);
  });
  std::vector<std::optional<std::int64_t>> left;
  auto counting = m.olderLeft.subscribe([&] { left.push_back(*m.olderLeft); });
  m.runReview(false, false);
  settle();

  const auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].since, kNow - AppModel::firstLookSpan);
  // No start date means the whole history.
  EXPECT_EQ(requests[2].since, std::nullopt);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Last 30 days: 120 of 400 transactions…"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Reading the rest of your history…"), lines.end());
  // The counts of the 30-day step, reset when the read of the rest began.
  EXPECT_EQ(left, (std::vector<std::optional<std::int64_t>>{280, std::nullopt}));
  const auto& posted = Notifier::shared().posted();
  ASSERT_EQ(posted.size(), 2U);
  EXPECT_EQ(posted[0].alert.id, "read|first");
  EXPECT_EQ(posted[1].alert.id, "read|all");
  EXPECT_FALSE(*m.notifyRead);
  EXPECT_EQ(posted[0].alert.body, "0 trades in the last 7 days. Vornacle is still reading your history.");

  // The longer read replaced the first look: its growth is kept with the base it counts from.
  ASSERT_TRUE(m.growth->has_value());
  EXPECT_EQ((*m.growth)->reach, ReadGrowth::Reach::all());
  ASSERT_TRUE(m.readBase->has_value());
  EXPECT_EQ((*m.readBase)->key, ReviewKey::of({wallet(kAddress)}, LedgerPolicy{}));
  // The growth counts from the same mark that is saved as the base, so the two have to agree.
  EXPECT_EQ((*m.readBase)->mark, (*m.growth)->base);
}

TEST_F(ModelHarness, TheHarnessPreviewSetsTheOlderReadWithoutReading) {
  AppModel& m = build();
  m.previewOlderRead(50, 200, 90);
  EXPECT_EQ(*m.olderLeft, 50);
  EXPECT_EQ(*m.olderOf, 200);
  EXPECT_EQ(*m.olderSecondsLeft, 90);
  EXPECT_EQ(*m.olderSince, kNow - AppModel::firstLookSpan);
  // Only the numbers on show are set; no read stands behind them.
  EXPECT_EQ(*m.olderRead, nullptr);
}

TEST_F(ModelHarness, TheSampleTraderIsReviewedAndPublishedThroughTheCore) {
  storeWallets(Sample::wallets());
  AppSetup real = setup();
  // The reviewer gets the fixture's own clock through this pointer and not a copy, so both tell
  // the same time.
  const Clock* at = &clock;
  real.makeSampleReviewer = [at](std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population) {
    return std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(population), {}, *at));
  };
  // The model is made by hand because the setup was changed; the sample is reviewed by the real
  // core here and not by the scripted reviewer.
  model = std::make_unique<AppModel>(std::move(real));
  AppModel& m = *model;
  ASSERT_NE(*m.sampleReviewer, nullptr);
  m.runReview(false, false);
  // All three conditions are needed: a finished worker may still have a result in the main queue,
  // and an empty queue says nothing about a worker that is still running.
  ASSERT_TRUE(MainQueue::runUntil([&] { return Workers::running() == 0 && MainQueue::pending() == 0 && !*m.progress; }, 120));

  ASSERT_NE(*m.review, nullptr) << m.error->value_or("");
  EXPECT_FALSE((*m.review)->trips.empty());
  EXPECT_NE(*m.book, nullptr);
  EXPECT_TRUE(m.reviewedWallets->size() == 2);
  // The sample's review is no trader's: no mark is kept and no scripted reviewer was asked.
  EXPECT_TRUE(SavedState(*defaults).reviewMarks().empty());
  EXPECT_TRUE(reviewer->requests().empty());
}

// ---- Publishing -------------------------------------------------------------------------------

TEST_F(ModelHarness, PublishingRebuildsTheBookAndPrunesTheWorkspace) {
  Review withOpen = complete();
  withOpen.trips = {openTrip(kOther)};
  AppModel& m = build();
  m.staleError = AppModel::StaleError{"old", kNow};
  // One id belongs to the review about to be published and one does not, so the pruning has
  // something to keep and something to drop.
  m.workspace.selection = std::set<std::string>{withOpen.trips[0].id(), "gone"};
  m.workspace.pane = Workspace::Pane::trade("gone");
  // Assigning the review does the whole publishing at once: it clears the stale error, builds the
  // book and prunes the workspace, so the checks need no settle().
  m.review = std::make_shared<const Review>(withOpen);
  EXPECT_FALSE(m.staleError->has_value());
  EXPECT_NE(*m.book, nullptr);
  EXPECT_EQ(*m.workspace.selection, std::set<std::string>{withOpen.trips[0].id()});
  EXPECT_FALSE(m.workspace.pane->has_value());

  // Without a review no trade exists, so even the id that was kept before leaves the selection.
  m.review = nullptr;
  EXPECT_EQ(*m.book, nullptr);
  EXPECT_TRUE(m.workspace.selection->empty());
}

TEST_F(ModelHarness, AReadNotificationOpensTheOverview) {
  AppModel& m = build();
  m.workspace.page = Workspace::Page::rules();
  m.focusAlert("broke|rule|trip", "Broke a rule");  // nothing without a review
  EXPECT_EQ(*m.workspace.page, Workspace::Page::rules());
  // A read notice needs no trade to point at, so it opens the overview even though no review is
  // there yet.
  m.focusAlert("read|first", "Your report is ready");
  EXPECT_EQ(*m.workspace.page, Workspace::Page::overview());
}

}  // namespace
}  // namespace qx::app
