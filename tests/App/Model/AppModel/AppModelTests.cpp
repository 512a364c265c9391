/*
 * Runs the central model against a scripted reviewer and checks what it saves, reads, publishes
 * and announces. A test queues the reviewer's answers in the order they will be asked for, builds
 * the model, sets wallets and calls runReview(), whose second argument makes the pass quiet.
 * settle() then lets the background work and its follow-up passes finish, after which the recorded
 * requests, log lines and published fields are compared. Stored settings have to be in place
 * before build(), since the model takes them up as it starts.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "App/ModelHarness.h"
#include "Foundation/Http.h"
#include "Foundation/Redaction.h"
#include "Model/AppModelMaker.h"
#include "Model/Day/DayModel.h"
#include "Model/Gate/GateModel.h"
#include "Model/Journal/JournalModel.h"
#include "Model/ModelGround.h"
#include "Model/Notes/NotesModel.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Model/WalletList.h"
#include "Model/Wallets/WalletsModel.h"
#include "Model/Workspace.h"
#include "Onboarding/ReadHelp.h"
#include "Records/LedgerPolicy.h"
#include "Sample/SampleReviewer.h"
#include "Trades/ReviewMarks.h"
#include "support/NetworkPath.h"

namespace qx::app {
namespace {

// ---- Settings ---------------------------------------------------------------------------

TEST_F(ModelHarness, SettingsReadTheirDefaultsAndSaveOnEveryWrite) {
  // A flag stored as another kind reads as its default: true for the three that default on.
  defaults->set("menuBar", std::string("yes"));
  // This flag is off by default, so the same unusable text has to read as false here.
  defaults->set("notify", std::string("yes"));
  AppModel& m = build();

  // Pairs a saved key with the model's own field, held by reference, so the entries are usable
  // only while that model lives. `absent` is the value expected when nothing usable is stored.
  struct Flag {
    const char* key;
    Observed<bool>& field;
    bool absent;
  };
  const std::vector<Flag> flags = {
      {"nativeIsPosition", settingsOf(m).nativeIsPosition, false}, {"menuBar", settingsOf(m).menuBar, true},
      {"notify", settingsOf(m).notify, false},                     {"askTags", notesOf(m).askTags, false},
      {"watchClipboard", settingsOf(m).watchClipboard, false},     {"sessionHUD", settingsOf(m).sessionHUD, false},
      {"cardOnPages", settingsOf(m).cardOnPages, false},           {"askThesis", settingsOf(m).askThesis, false},
      {"hotKeys", settingsOf(m).hotKeys, true},                    {"comparePublic", settingsOf(m).comparePublic, true},
      {"keepLooks", positionsOf(m).keepLooks, false},               {"examine", dayOf(m).examine, false},
      {"sealOutside", sealsOf(m).sealOutside, false},           {"journalAuto", journalOf(m).journalAuto, false},
      {"blockSites", gateOf(m).blockSites, false},             {"gate", gateOf(m).gate, false},
      {"logDays", dayOf(m).logDays, false},                   {"startHereClosed", settingsOf(m).startHereClosed, false},
      {"openedCostliest", settingsOf(m).openedCostliest, false},   {"changedARule", rulesOf(m).changedARule, false},
  };
  for (const auto& flag : flags) {
    SCOPED_TRACE(flag.key);
    EXPECT_EQ(*flag.field, flag.absent);
    // The opposite of the default is written, so the saved value can't be mistaken for what
    // reading a missing key gives.
    flag.field = !flag.absent;
    EXPECT_EQ(defaults->boolean(flag.key), !flag.absent);
  }

  EXPECT_TRUE(publishedOf(m).wallets->empty());
  EXPECT_FALSE(journalOf(m).journalFolder->has_value());
  EXPECT_EQ(*ownRulesOf(m).rulesFolder, folders_ / "XDG_DATA_HOME" / "Quarvenix");
  // The tag keys are arranged and written at once, even with no tags in use.
  EXPECT_EQ(defaults->texts("tagKeys"), std::vector<std::string>(9, ""));

  // An account size of zero or less removes the key.
  settingsOf(m).accountSize = 2500.0;
  EXPECT_EQ(defaults->real("accountSize"), 2500.0);
  settingsOf(m).accountSize = 0.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
  // The key is already gone after the zero, so this shows that a negative size doesn't bring it
  // back.
  settingsOf(m).accountSize = -5.0;
  EXPECT_FALSE(defaults->contains("accountSize"));
}

TEST_F(ModelHarness, AnEqualAssignmentRunsTheObserverWithoutNotifying) {
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  // Work set off by the wallets ends here, so the two counts taken next start from a quiet model.
  settle();
  const auto before = settingsOf(m).nativeIsPosition.notifications();
  const auto reads = reviewer->requests().size();
  // With the key gone, a value found under it later can only have been written by the assignment
  // below.
  defaults->remove("nativeIsPosition");

  settingsOf(m).nativeIsPosition = false;  // the value it already holds
  EXPECT_EQ(settingsOf(m).nativeIsPosition.notifications(), before);
  EXPECT_EQ(defaults->boolean("nativeIsPosition"), false);  // saved again
  settle();
  EXPECT_EQ(reviewer->requests().size(), reads + 1);  // and a visible run followed

  // A real change, as the contrast: this one does notify, once.
  settingsOf(m).nativeIsPosition = true;
  EXPECT_EQ(settingsOf(m).nativeIsPosition.notifications(), before + 1);
}

TEST_F(ModelHarness, TheSampleChangesRuleStateInMemoryOnly) {
  Vault vault{Vault::Kind::safe, kOther, Network::base(), kAddress, std::nullopt, std::nullopt, std::nullopt};
  // The trader's own vault and notes are stored before the sample's wallets, so the model has
  // something it could wrongly show or overwrite.
  SavedState(*defaults).setVault(vault);
  SavedState(*defaults).setTripNotes({{"t1", TripNote{{"fomo"}, ""}}});
  storeWallets(Sample::wallets());
  AppModel& m = build();

  EXPECT_FALSE(vaultOf(m).vault->has_value());  // the sample's wallets read no vault
  EXPECT_EQ(*reviewOf(m).sampleReviewer, sampleReviewer);
  // The sample's rules depend on the time and the calendar, so the expected ones are made with the
  // harness's kNow and UTC.
  EXPECT_EQ(*rulesOf(m).adopted, Sample(kNow, Calendar::utc()).adopted);
  EXPECT_TRUE(notesOf(m).notes->empty());
  // The stored values stay the trader's own.
  EXPECT_TRUE(SavedState(*defaults).adoptedRules().empty());
  EXPECT_EQ(SavedState(*defaults).tripNotes().size(), 1U);
  EXPECT_TRUE(SavedState(*defaults).vault().has_value());

  // The model holds both assignments, while the trader's stored values stay empty.
  walletsOf(m).leftOut = {{"base:" + kOther, "TOK"}};
  rulesOf(m).ruleChoices = {{"rule", false}};
  EXPECT_TRUE(SavedState(*defaults).leftOut().empty());
  EXPECT_TRUE(SavedState(*defaults).ruleChoices().empty());
  // Other settings save as usual, and the first choice marks that a rule was changed.
  EXPECT_TRUE(*rulesOf(m).changedARule);
  EXPECT_EQ(defaults->boolean("changedARule"), true);
  notesOf(m).askTags = true;
  EXPECT_EQ(defaults->boolean("askTags"), true);
}

TEST_F(ModelHarness, ThePolicySkipsLeftOutKeysOfUnknownNetworks) {
  AppModel& m = build();
  // A key is a network and an address joined by a colon. "base" is a network the policy can
  // resolve and "nowhere" isn't, so the model keeps two entries and the policy gets one.
  walletsOf(m).leftOut = {{"base:" + kOther, "TOK"}, {"nowhere:0xabc", "X"}};
  EXPECT_EQ(walletsOf(m).leftOut->size(), 2U);
  const LedgerPolicy policy = policyOf(m);
  ASSERT_EQ(policy.leftOut.size(), 1U);
  EXPECT_EQ(policy.leftOut.begin()->address, kOther);
}

// ---- The review run ---------------------------------------------------------------------------

TEST_F(ModelHarness, NoWalletsClearTheReviewWithoutARead) {
  AppModel& m = build();
  // A visible pass with no wallets: it must end without asking the reviewer and without a line in
  // the log.
  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(*publishedOf(m).review, nullptr);
  EXPECT_FALSE(reviewOf(m).progress->has_value());
  EXPECT_TRUE(reviewer->requests().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ModelHarness, VisibleRequestsDuringARunFoldIntoOneUserPass) {
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  bool finished = false;
  // The progress line is set inside this call, before the read has answered, which is why it can
  // be checked without settling.
  reviewOf(m).runReview(false, false, [&] { finished = true; });
  ASSERT_TRUE(reviewOf(m).progress->has_value());
  EXPECT_EQ(**reviewOf(m).progress, "The read starts…");
  // This request wants the earlier reads forgotten and the next one doesn't. Folding them must
  // keep the stronger wish, so the single pass that follows forgets once.
  reviewOf(m).runReview(true, false);
  reviewOf(m).runReview(false, false);
  reviewOf(m).runReview(false, true);  // quiet while a run goes: dropped
  EXPECT_TRUE(*reviewOf(m).rerun);
  settle();

  EXPECT_TRUE(finished);
  // The first run and one folded pass. A pass for each visible request would make three.
  EXPECT_EQ(reviewer->requests().size(), 2U);
  EXPECT_EQ(reviewer->forgets.load(), 1);
  EXPECT_FALSE(*reviewOf(m).rerun);
  EXPECT_FALSE(*reviewOf(m).refetchNext);
  ASSERT_NE(*publishedOf(m).review, nullptr);
  EXPECT_TRUE(logged("Read started: user, wallets: 1"));
  EXPECT_TRUE(logged("Read ended: user in 0 s, 0 trades, 0 unread"));
  // Visible and quiet passes read from the caches only, from 30 days back.
  EXPECT_EQ(reviewer->requests()[0].pathBudget, 0);
  EXPECT_EQ(reviewer->requests()[0].since, kNow - ReviewModel::firstLookSpan);
}

TEST_F(ModelHarness, APublicSolanaEndpointShortensTheFirstLook) {
  // The reviewer's note on its Solana endpoint is what moves the start of the read from
  // firstLookSpan to firstGlanceSpan.
  reviewer->solanaNote = "public endpoint";
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, true);
  settle();
  ASSERT_EQ(reviewer->requests().size(), 1U);
  EXPECT_EQ(reviewer->requests()[0].since, kNow - ReviewModel::firstGlanceSpan);
}

TEST_F(ModelHarness, AVisibleRequestCancelsTheOlderRead) {
  // Never opened, so the older read can end only by being stopped. The queued answer refers to
  // this local gate, so the read has to be over before the test returns; settle() below sees to
  // that.
  Gate never;
  // An answer that reaches back only seven days makes the model go on to an older read, which
  // takes the next queued answer.
  reviewer->then(firstLook(kNow - 7 * 86'400));
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) -> Review {
    // A stopped read ends with an exception, as a failing one does. The checks below make sure
    // that it isn't shown as an error.
    if (!never.pass(stop)) throw std::runtime_error("cancelled");
    return complete();
  });
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  // The second request has to come while the older read is under way, otherwise there would be
  // nothing to cancel.
  until([&] { return *reviewOf(m).olderRead != nullptr; });
  EXPECT_EQ(*reviewOf(m).olderSince, kNow - ReviewModel::firstLookSpan);
  EXPECT_EQ(**reviewOf(m).progress, "Reading your last 30 days…");

  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_TRUE(logged("Read stopped: older history"));
  EXPECT_FALSE(reviewOf(m).olderError->has_value());
  EXPECT_FALSE(reviewOf(m).error->has_value());
  // The user pass after it read again (and its own first look led to nothing more here).
  ASSERT_EQ(reviewer->requests().size(), 3U);
  EXPECT_EQ(reviewer->requests()[1].since, kNow - ReviewModel::firstLookSpan);
}

TEST_F(ModelHarness, AResultReadForOtherWalletsIsDropped) {
  // Holds the answer back so that the wallets can change in the middle of the read. The answer
  // refers to this local, so the test settles before it ends.
  Gate gate;
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token stop) -> Review {
    gate.pass(stop);
    return complete();
  });
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, true);
  // The read under way was asked for one wallet. By the time it answers the model has two, so its
  // result would describe the wrong set.
  publishedOf(m).wallets = {wallet(kAddress), wallet(kOther)};
  gate.open();
  settle();
  EXPECT_EQ(*publishedOf(m).review, nullptr);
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
  upper.address = "0xABCDEFabcdefABCDEFabcdefABCDEFabcdefABCD";
  // Plain equality tells the two apart, so sameWallets() must compare in some other way.
  ASSERT_NE(lower, upper);
  EXPECT_TRUE(sameWallets({lower}, {upper}));
  EXPECT_FALSE(sameWallets({lower}, {wallet(kOther)}));

  publishedOf(m).wallets = {upper};
  reviewOf(m).runReview(false, true);
  // Swapped while the read is held. Comparing the wallets as they stand would drop the result, as
  // in the test above.
  publishedOf(m).wallets = {lower};
  gate.open();
  settle();
  EXPECT_NE(*publishedOf(m).review, nullptr);  // not dropped as a read of other wallets
}

TEST_F(ModelHarness, AFailedReadKeepsTheEarlierReview) {
  reviewer->then(complete());
  // This answer comes back as a review and not as an exception, but with the wallet's part unread
  // the model treats it as a failed read. One copy is for the visible pass and one for the quiet
  // pass.
  reviewer->then(withUnread("Main", "Base: the explorer did not answer."));
  reviewer->then(withUnread("Main", "Base: the explorer did not answer."));
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();
  // A shared pointer, so the comparisons below ask for the very same review object and not merely
  // an equal one.
  const auto kept = *publishedOf(m).review;
  ASSERT_NE(kept, nullptr);

  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(*publishedOf(m).review, kept);
  ASSERT_TRUE(reviewOf(m).staleError->has_value());
  // The wallet's name is put before the text of the unread part.
  EXPECT_EQ((*reviewOf(m).staleError)->message, "Main: Base: the explorer did not answer.");
  EXPECT_EQ((*reviewOf(m).staleError)->at, kNow);
  EXPECT_EQ(*reviewOf(m).errorCause, SourceError::Cause::offline);
  EXPECT_EQ(Announcer::shared().spoken().back(), "The read stopped with an error.");

  // The same from a quiet pass goes to the refresh error alone.
  reviewOf(m).staleError = std::nullopt;
  reviewOf(m).runReview(false, true);
  settle();
  EXPECT_EQ(*publishedOf(m).review, kept);
  EXPECT_EQ(*reviewOf(m).refreshError, "Main: Base: the explorer did not answer.");
  EXPECT_FALSE(reviewOf(m).staleError->has_value());
  EXPECT_FALSE(reviewOf(m).error->has_value());
  // Both texts were recorded as problems.
  const auto problems = groundOf(m).problems.entries();
  ASSERT_GE(problems.size(), 2U);
  // The quiet pass failed last, so its entry is at the end.
  EXPECT_EQ(problems.back().area, "refresh");
}

TEST_F(ModelHarness, AFailureShowsNoKeyAndClearsTheReview) {
  const std::string key = "SECRETKEY0123456789ABCDEF";
  // Registering the key lets it be removed wherever it turns up in a text, also where no parameter
  // name marks it.
  Redact::addSecret(key);
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    // Here the key is the value of a query parameter; in the second answer it is part of the path.
    // The two need different handling, and the second depends on the registered key.
    throw SourceError::keyRefused(Network::base(),
                                  "the explorer refused https://api.example.test/v2/api?apikey=" + key + "&module=account");
  });
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    throw SourceError::unreachable(Network::solana(), "no answer from https://node.example.test/" + key);
  });
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  // Set by hand to see that a failed visible read withdraws the promise of a notice.
  reviewOf(m).notifyRead = true;
  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(*publishedOf(m).review, nullptr);
  ASSERT_TRUE(reviewOf(m).error->has_value());
  EXPECT_EQ(reviewOf(m).error->value().find(key), std::string::npos) << **reviewOf(m).error;
  EXPECT_EQ(reviewOf(m).error->value().find("apikey="), std::string::npos) << **reviewOf(m).error;
  EXPECT_EQ(*reviewOf(m).errorCause, SourceError::Cause::keyRefused);
  EXPECT_FALSE(*reviewOf(m).notifyRead);

  // A quiet pass takes the second answer and puts its text in another field, which must be as free
  // of the key as the first.
  reviewOf(m).runReview(false, true);
  settle();
  ASSERT_TRUE(reviewOf(m).refreshError->has_value());
  EXPECT_EQ(reviewOf(m).refreshError->value().find(key), std::string::npos) << **reviewOf(m).refreshError;
  // Problems and log lines are kept apart from the errors on show, so each list is searched for
  // the key too.
  for (const auto& problem : groundOf(m).problems.entries()) EXPECT_EQ(problem.message.find(key), std::string::npos);
  for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(key), std::string::npos);
}

TEST_F(ModelHarness, AnOfflineFailureReadsAgainOnceTheNetworkIsBack) {
  using Status = PathMonitor::Status;
  // The first failure is a transport exception and the second an unread part that speaks of no
  // connection. Both have to count as being offline.
  reviewer->then([](const Reviewer::Request&, const ReviewProgress::Handler&, std::stop_token) -> Review {
    throw TransportError(TransportFailure::notConnectedToInternet);
  });
  reviewer->then(withUnread("Main", "Base: no connection."));  // offline again: one wait
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, true);
  settle();
  ASSERT_TRUE(reviewOf(m).refreshError->has_value());
  ASSERT_TRUE(reviewOf(m).connection.waiting());
  reviewOf(m).runReview(false, true);
  settle();
  // The second offline failure joins the wait already begun, so there is still one monitor.
  EXPECT_EQ(monitors.count(), 1U);

  monitors.send(0, Status::satisfied);  // the first report: no change of the network
  settle();
  EXPECT_EQ(reviewer->requests().size(), 2U);
  // The network has to be reported lost and then back before a new read starts. The third request
  // finds no queued failure and succeeds, which ends the wait.
  monitors.send(0, Status::unsatisfied);
  monitors.send(0, Status::satisfied);
  settle();
  EXPECT_EQ(reviewer->requests().size(), 3U);  // exactly one quiet run
  EXPECT_FALSE(reviewOf(m).connection.waiting());        // it succeeded: nothing waits
  std::size_t back = 0;
  // The comparison counts as 1 or 0, so `back` ends as the number of matching lines.
  for (const auto& line : log.lines()) back += line.message == "Connection back: reading again";
  EXPECT_EQ(back, 1U);
}

TEST_F(ModelHarness, ABuiltInServiceWhoseNameDoesNotResolveIsOfflineAndASetOneKeepsItsError) {
  // The network is reported as up, so an offline cause below must come from the host that failed
  // and not from the state of the connection.
  const qx::test::NetworkPath online(true);
  // Makes the first host a built-in service for the length of the test; the second stays one the
  // trader set. Names ending in ".invalid" are reserved and never resolve, so both lookups fail
  // alike and only this list tells them apart.
  const qx::test::BuiltInHosts builtIn({"prices.world.invalid"});
  struct Case {
    std::string host;
    SourceError::Cause cause;
    std::string error;
    bool waits;
  };
  const std::vector<Case> cases = {
      {"prices.world.invalid", SourceError::Cause::offline, "The Internet connection appears to be offline.", true},
      {"prices.typo.invalid", SourceError::Cause::other, "A server with the specified hostname could not be found.",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // The review asks its prices of that host through the program's own client.
    reviewer->then([url = "http://" + c.host + "/latest"](const Reviewer::Request&, const ReviewProgress::Handler&,
                                                           std::stop_token) -> Review {
      // Expected to throw, since the name can't be resolved. If it returned, the next line would
      // fail the read with a different error and the comparison of texts would catch it.
      HttpClient::make()->get(url);
      throw std::logic_error("the name resolved");
    });
  }
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  // Both answers are already queued in the order of the cases, so each run here takes the one that
  // belongs to its host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    reviewOf(m).runReview(false, false);
    settle();
    ASSERT_TRUE(reviewOf(m).error->has_value());
    EXPECT_EQ(**reviewOf(m).error, c.error);
    EXPECT_EQ(*reviewOf(m).errorCause, c.cause);
    // The first case leaves the model waiting for the connection. The second must end that wait,
    // as a mistyped host won't start to answer when the network changes.
    EXPECT_EQ(reviewOf(m).connection.waiting(), c.waits);
    const auto help = ReadHelp::of(*reviewOf(m).errorCause);
    EXPECT_EQ(help ? help->sentence : "", c.waits ? "Your computer is offline. The read will resume once you're back online."
                                                  : "");
  }
}

TEST_F(ModelHarness, PendingReadsFollowUpOnlyWhileTheyFall) {
  // Twelve price paths are pending after the visible read and still twelve after its follow-up.
  // The number didn't fall, so no third request is made and two answers are enough.
  reviewer->then(complete(12));
  reviewer->then(complete(12));
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();
  const auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 2U);
  // The visible pass had a budget of 0 and left the paths to the caches; the follow-up is the one
  // allowed to fetch them.
  EXPECT_EQ(requests[1].pathBudget, PricePaths::geckoBudget);
  EXPECT_NE(requests[1].stop, nullptr);
  EXPECT_TRUE(logged("Read started: price paths, wallets: 1"));
}

TEST_F(ModelHarness, OpenPositionsGetOnePoolPass) {
  Review withOpen = complete();
  withOpen.trips = {openTrip(kOther)};
  // Three answers: the first visible run, its pool pass and the second visible run. Each holds the
  // open position, so the missing second pool pass isn't due to a lack of positions.
  reviewer->then(withOpen);
  reviewer->then(withOpen);
  reviewer->then(withOpen);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();
  auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_TRUE(requests[1].watchBook);
  EXPECT_TRUE(logged("Read started: pools, wallets: 1"));
  // The pools were read for these wallets: the next visible run has no pool pass.
  reviewOf(m).runReview(false, false);
  settle();
  EXPECT_EQ(reviewer->requests().size(), 3U);
}

TEST_F(ModelHarness, QuietPassesReadWhatTheFollowedRulesWatchOfOpenPositions) {
  Review withOpen = complete();
  withOpen.trips = {openTrip(kOther)};
  // Enough answers with the open position for the visible run, its pool pass and the quiet passes
  // with whatever follows them.
  for (int i = 0; i < 6; ++i) reviewer->then(withOpen);
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).runReview(false, false);
  settle();
  // Returns the first request made after the call, which is the quiet pass itself; follow-ups may
  // come behind it. If none was made, an empty request is returned so that the test fails on its
  // checks and doesn't read past the end.
  auto quietPass = [&] {
    const auto before = reviewer->requests().size();
    reviewOf(m).runReview(false, true);
    settle();
    const auto requests = reviewer->requests();
    EXPECT_GT(requests.size(), before);
    return requests.size() > before ? requests[before] : Reviewer::Request{};
  };

  // A room rule reads the rooms of the open position; it needs no prices.
  rulesOf(m).adopted = {AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, std::nullopt, "Room", {}, kNow)};
  auto request = quietPass();
  EXPECT_TRUE(request.watchRooms);
  EXPECT_FALSE(request.watchBook);
  // A price stop reads live prices; a rule on another network sees no open position.
  rulesOf(m).adopted = {AdoptedRule::make("price", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Stop", {}, kNow),
               AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, Network::solana(), "Room", {}, kNow)};
  request = quietPass();
  EXPECT_FALSE(request.watchRooms);
  EXPECT_TRUE(request.watchBook);
}

TEST_F(ModelHarness, QuietPassesWatchNothingWithoutOpenPositions) {
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  // Both kinds of rule that watch something are followed, so only the lack of open positions can
  // keep the two flags off.
  rulesOf(m).adopted = {AdoptedRule::make("room", RuleSpec{RuleSpec::RoomLeft{0.5}}, std::nullopt, "Room", {}, kNow),
               AdoptedRule::make("price", RuleSpec{RuleSpec::PriceStop{0.2}}, std::nullopt, "Stop", {}, kNow)};
  reviewOf(m).runReview(false, false);
  settle();
  reviewOf(m).runReview(false, true);
  settle();
  const auto requests = reviewer->requests();
  // One visible and one quiet pass. With no open positions there was no pool pass between them, so
  // index 1 is the quiet one.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_FALSE(requests[1].watchRooms);
  EXPECT_FALSE(requests[1].watchBook);
}

TEST_F(ModelHarness, AFirstLookLeadsToOlderReadsAndTheTwoNotices) {
  const Date weekAgo = kNow - 7 * 86'400;
  // Three answers for three steps: the last seven days, the last 30 days and then everything. Each
  // of the first two says how far back it reached, and that makes the model ask for more.
  reviewer->then(firstLook(weekAgo));
  reviewer->then([&](const Reviewer::Request&, const ReviewProgress::Handler& progress, std::stop_token) {
    ReviewProgress report;
    ReviewProgress::Read read;
    read.network = Network::base();
    read.address = kAddress;
    // 120 of 400 transactions are in, which leaves 280; both the progress line and olderLeft below
    // are worked out from this report.
    read.state = ReviewProgress::Read::Fetching{120, 400};
    report.reads.push_back(read);
    progress(report);
    return firstLook(kNow - ReviewModel::firstLookSpan);
  });
  reviewer->then(complete());
  AppModel& m = build();
  publishedOf(m).wallets = {wallet(kAddress)};
  reviewOf(m).notifyRead = true;
  std::vector<std::string> lines;
  // Progress is recorded at every change, because the lines of the middle steps are gone by the
  // time the model has settled. The empty values between them are skipped.
  auto watching = reviewOf(m).progress.subscribe([&] {
    if (*reviewOf(m).progress) lines.push_back(**reviewOf(m).progress);
  });
  std::vector<std::optional<std::int64_t>> left;
  // Unlike the lines above, empty values are recorded here, since the reset is part of what is
  // checked.
  auto counting = reviewOf(m).olderLeft.subscribe([&] { left.push_back(*reviewOf(m).olderLeft); });
  reviewOf(m).runReview(false, false);
  settle();

  const auto requests = reviewer->requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1].since, kNow - ReviewModel::firstLookSpan);
  // No start date means the whole history.
  EXPECT_EQ(requests[2].since, std::nullopt);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Last 30 days: 120 of 400 transactions…"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Reading the rest of your history…"), lines.end());
  // The counts of the 30-day step, reset when the read of the rest began.
  EXPECT_EQ(left, (std::vector<std::optional<std::int64_t>>{280, std::nullopt}));
  const auto& posted = Notifier::shared().posted();
  // One notice for the first look and one for the full history; the 30-day step in between posts
  // none.
  ASSERT_EQ(posted.size(), 2U);
  EXPECT_EQ(posted[0].alert.id, "read|first");
  EXPECT_EQ(posted[1].alert.id, "read|all");
  EXPECT_FALSE(*reviewOf(m).notifyRead);
  EXPECT_EQ(posted[0].alert.body, "0 trades in the last 7 days. Vornacle is still reading your history.");

  // The longer read replaced the first look: its growth is kept with the base it counts from.
  ASSERT_TRUE(reviewOf(m).growth->has_value());
  EXPECT_EQ((*reviewOf(m).growth)->reach, ReadGrowth::Reach::all());
  ASSERT_TRUE(reviewOf(m).readBase->has_value());
  // The base is kept under the wallets and the policy it was read with, so it can be matched to
  // the same question later.
  EXPECT_EQ((*reviewOf(m).readBase)->key, ReviewKey::of({wallet(kAddress)}, LedgerPolicy{}));
  EXPECT_EQ((*reviewOf(m).readBase)->mark, (*reviewOf(m).growth)->base);
}

TEST_F(ModelHarness, TheHarnessPreviewSetsTheOlderReadWithoutReading) {
  AppModel& m = build();
  // 50 of 200 are left with about 90 seconds to go. The start date is filled in as for a real
  // 30-day step, but no read object exists.
  reviewOf(m).previewOlderRead(50, 200, 90);
  EXPECT_EQ(*reviewOf(m).olderLeft, 50);
  EXPECT_EQ(*reviewOf(m).olderOf, 200);
  EXPECT_EQ(*reviewOf(m).olderSecondsLeft, 90);
  EXPECT_EQ(*reviewOf(m).olderSince, kNow - ReviewModel::firstLookSpan);
  EXPECT_EQ(*reviewOf(m).olderRead, nullptr);
}

TEST_F(ModelHarness, TheSampleTraderIsReviewedAndPublishedThroughTheCore) {
  storeWallets(Sample::wallets());
  AppSetup real = setup();
  // The reviewer gets the harness's clock by pointer, so the sample is reviewed at the harness's
  // time and not at the system's.
  const Clock* at = &clock;
  real.makeSampleReviewer = [at](std::shared_ptr<const Sample> sample, std::optional<std::filesystem::path> population) {
    return std::make_shared<CoreReviewActor>(SampleReviewer::make(std::move(sample), std::move(population), {}, *at));
  };
  build(std::move(real));
  AppModel& m = *model;
  ASSERT_NE(*reviewOf(m).sampleReviewer, nullptr);
  reviewOf(m).runReview(false, false);
  // A real review takes longer than a scripted one, so this waits up to 120 seconds in place of
  // settle(). Workers, main queue and progress must all be idle at once, as a step that ends in
  // one may start work in another.
  ASSERT_TRUE(MainQueue::runUntil([&] { return Workers::running() == 0 && MainQueue::pending() == 0 && !*reviewOf(m).progress; }, 120));

  ASSERT_NE(*publishedOf(m).review, nullptr) << reviewOf(m).error->value_or("");
  EXPECT_FALSE((*publishedOf(m).review)->trips.empty());
  EXPECT_NE(*publishedOf(m).book, nullptr);
  EXPECT_TRUE(reviewOf(m).reviewedWallets->size() == 2);
  // The sample's review is no trader's: no mark is kept and no scripted reviewer was asked.
  EXPECT_TRUE(SavedState(*defaults).reviewMarks().empty());
  EXPECT_TRUE(reviewer->requests().empty());
}

// ---- Publishing -------------------------------------------------------------------------------

TEST_F(ModelHarness, PublishingRebuildsTheBookAndPrunesTheWorkspace) {
  Review withOpen = complete();
  withOpen.trips = {openTrip(kOther)};
  AppModel& m = build();
  reviewOf(m).staleError = ReviewModel::StaleError{"old", kNow};
  // One id belongs to a trip in the review and one doesn't. Publishing has to drop the second and
  // keep the first, and close the pane that shows the missing trip.
  workspaceOf(m).selection = std::set<std::string>{withOpen.trips[0].id(), "gone"};
  workspaceOf(m).pane = Workspace::Pane::trade("gone");
  publishedOf(m).review = std::make_shared<const Review>(withOpen);
  EXPECT_FALSE(reviewOf(m).staleError->has_value());
  EXPECT_NE(*publishedOf(m).book, nullptr);
  EXPECT_EQ(*workspaceOf(m).selection, std::set<std::string>{withOpen.trips[0].id()});
  EXPECT_FALSE(workspaceOf(m).pane->has_value());

  // Taking the review away removes the book made from it and empties the selection, including the
  // trip that was valid a moment ago.
  publishedOf(m).review = nullptr;
  EXPECT_EQ(*publishedOf(m).book, nullptr);
  EXPECT_TRUE(workspaceOf(m).selection->empty());
}

TEST_F(ModelHarness, AReadNotificationOpensTheOverview) {
  AppModel& m = build();
  // Starts on a page other than the overview, so that staying and moving can be told apart.
  workspaceOf(m).page = Workspace::Page::rules();
  focusAlert(m, "broke|rule|trip", "Broke a rule");  // nothing without a review
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::rules());
  focusAlert(m, "read|first", "Your report is ready");
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::overview());
}

}  // namespace
}  // namespace qx::app
