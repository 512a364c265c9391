/*
 * Drives the section that turns typed text into a token check, using its real widgets and fake
 * services that store each check and pool callback instead of answering it. A test types into the
 * field, presses Return, reads what was recorded, and then plays the service by calling a stored
 * callback with the answer it wants. The section's state, its current question, its result view
 * and its signal show how it took that answer. Because the test picks the moment and order of the
 * answers, late, swapped and empty ones need no threads or timers.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "Positions/BeforeYouBuy.h"
#include "Positions/PreTradeResult.h"

namespace qx::app {
namespace {
namespace before_you_buy_tests {

using State = BeforeYouBuy::State;

const std::string kMint = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
const std::string kOtherMint = "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr";
const std::string kPool = "8sLbNZoA1cfnvMJLPfp98ZLAnFSYCFApfJKMbiXNLwxj";
// The address alone does not say which EVM network it belongs to, which is why the tests that type
// it look at the network picker.
const std::string kEvm = "0x6982508145454ce325ddbe47a25d4ec3d2311933";

// The token text doubles as a mark: tests with several open checks answer "OLD" and "NEW" to see
// which answer reached the result view.
PreTradeCheck answer(std::string token) {
  PreTradeCheck check;
  check.token = std::move(token);
  check.verdict = PreTradeCheck::Verdict::allowed();
  check.headline = "Your rules allow it.";
  return check;
}

/// Services whose checks and pool lookups wait until the test answers them, in any order.
struct Pending {
  std::vector<AssetID> looks;
  // Entries stay after they are answered, so an index is the number of the check since this object
  // was made: after two submits the next check is checks[2]. Sections built from the same Pending
  // share the list.
  std::vector<std::pair<AssetID, std::function<void(std::optional<PreTradeCheck>)>>> checks;
  std::vector<std::pair<TokenLink, std::function<void(std::optional<AssetID>)>>> pools;
  std::vector<TradePlan> kept;

  // The callbacks capture this object, so it must stay alive and in place while a section can call
  // them; the tests declare it before the section for that reason.
  BeforeYouBuy::Services services(std::vector<Network> networks = {Network::ethereum(), Network::base()},
                                  std::vector<RoundTrip> recent = {}, bool sample = false) {
    BeforeYouBuy::Services out;
    out.noteLook = [this](const AssetID& asset, std::function<void()> done) {
      looks.push_back(asset);
      // Calling done at once ends the look within the same call, so nothing waits on it and a test
      // finds the check recorded as soon as submit returns.
      done();
    };
    out.check = [this](const AssetID& asset, std::function<void(std::optional<PreTradeCheck>)> done) {
      checks.emplace_back(asset, std::move(done));
    };
    out.resolve = [this](const TokenLink& link, std::function<void(std::optional<AssetID>)> done) {
      pools.emplace_back(link, std::move(done));
    };
    out.networks = std::move(networks);
    out.defaultNetwork = Network::ethereum();
    out.recent = std::move(recent);
    // For the sample trader keep stays an empty function, and the result view then reports its
    // plan as unavailable instead of offering it.
    if (!sample) out.keep = [this](const TradePlan& plan) { kept.push_back(plan); };
    return out;
  }
};

// Setting the text replaces what was in the field; the Return key is what starts the check. The
// key event goes straight to the field, so sections that were never shown can be driven too.
void submit(BeforeYouBuy& section, const std::string& text) {
  section.field()->setText(QString::fromStdString(text));
  QTest::keyClick(section.field(), Qt::Key_Return);
}

TEST(BeforeYouBuyTest, FromIdleToAResultAndBackWithItsClearAction) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  // Appearing resets the panel's flag; then it follows the result.
  QSignalSpy appeared(&section, &BeforeYouBuy::checkedChanged);
  section.show();
  ASSERT_EQ(appeared.size(), 1);
  EXPECT_FALSE(appeared.at(0).at(0).toBool());
  // This second spy starts empty, without the signal that showing the section sent, so its entries
  // come from the check: true with the result, then false when it is closed.
  QSignalSpy checked(&section, &BeforeYouBuy::checkedChanged);
  EXPECT_EQ(section.state(), State::idle);

  // Whitespace does nothing.
  submit(section, "   \n");
  EXPECT_EQ(section.state(), State::idle);
  EXPECT_TRUE(pending.looks.empty());

  // The spaces and the newline around the address are dropped: the asset recorded below holds the
  // bare address.
  submit(section, "  " + kMint + "\n");
  EXPECT_EQ(section.state(), State::checking);
  ASSERT_EQ(pending.looks.size(), 1u);
  EXPECT_EQ(pending.looks[0], AssetID::token(Network::solana(), kMint));
  ASSERT_EQ(pending.checks.size(), 1u);
  EXPECT_TRUE(checked.isEmpty());

  // The stored callback runs the section's handler directly, so the new state can be read on the
  // next line without turning the event loop.
  pending.checks[0].second(answer("WIF"));
  EXPECT_EQ(section.state(), State::result);
  EXPECT_TRUE(section.checked());
  // The progress line goes as the result comes, at once and not at the next turn of the loop.
  for (const QLabel* label : section.findChildren<QLabel*>())
    EXPECT_FALSE(label->isVisible() && label->text().startsWith("Checking token")) << "a stale status line is shown";
  ASSERT_EQ(checked.size(), 1);
  EXPECT_TRUE(checked.at(0).at(0).toBool());
  ASSERT_NE(section.resultView(), nullptr);
  EXPECT_EQ(section.resultView()->check().token, "WIF");
  EXPECT_EQ(section.resultView()->address(), kMint);
  EXPECT_EQ(section.resultView()->planState(), PreTradeResult::PlanState::offer);

  // The result's close button empties the section.
  QTest::mouseClick(section.resultView()->closeButton(), Qt::LeftButton);
  EXPECT_EQ(section.state(), State::idle);
  EXPECT_TRUE(section.field()->text().isEmpty());
  EXPECT_FALSE(section.asked().has_value());
  ASSERT_EQ(checked.size(), 2);
  EXPECT_FALSE(checked.at(1).at(0).toBool());
}

TEST(BeforeYouBuyTest, UnreadableTextChecksNothingUntilItIsEdited) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  // A result on screen first: a failed parse clears it too.
  submit(section, kMint);
  pending.checks[0].second(answer("WIF"));
  submit(section, "not a token");
  EXPECT_EQ(section.state(), State::unreadable);
  EXPECT_FALSE(section.asked().has_value());
  EXPECT_FALSE(section.checked());
  EXPECT_EQ(pending.looks.size(), 1u) << "nothing is recorded for unreadable text";
  // One typed character brings back the hint.
  QTest::keyClick(section.field(), 'x');
  EXPECT_EQ(section.state(), State::idle);
}

TEST(BeforeYouBuyTest, AnAnswerThatArrivesAfterANewerCheckIsDropped) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  submit(section, kMint);
  submit(section, kMint);
  ASSERT_EQ(pending.checks.size(), 2u);
  ASSERT_TRUE(section.asked());
  // n tells repeated requests for one token apart: it is 1 after the second submit, although the
  // asset has not changed.
  EXPECT_EQ(section.asked()->n, 1) << "the same token again is a new request";
  // The first answer comes late: it is for a question no longer asked.
  pending.checks[0].second(answer("OLD"));
  EXPECT_EQ(section.state(), State::checking);
  pending.checks[1].second(answer("NEW"));
  ASSERT_EQ(section.state(), State::result);
  EXPECT_EQ(section.resultView()->check().token, "NEW");

  // An answer after the section was cleared is dropped as well.
  submit(section, kOtherMint);
  section.clear();
  // Index 2 is the third request, the one for kOtherMint, after the two for kMint.
  pending.checks[2].second(answer("LATE"));
  EXPECT_EQ(section.state(), State::idle);

  // And one after the section is gone touches nothing.
  auto* gone = new BeforeYouBuy(pending.services());
  submit(*gone, kMint);
  delete gone;
  pending.checks.back().second(answer("AFTER"));
}

TEST(BeforeYouBuyTest, ACheckThatReturnsNothingOffersAClearActionNotEndlessProgress) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  submit(section, kMint);
  // An empty answer is still an answer: it ends the checking state, and the section needs a way
  // out of it that does not depend on a result view.
  pending.checks[0].second(std::nullopt);
  EXPECT_EQ(section.state(), State::nothing);
  ASSERT_NE(section.nothingAction(), nullptr);
  // A child widget counts as visible only when its parents are shown, so the section must be shown
  // before the button is tested.
  section.show();
  EXPECT_TRUE(section.nothingAction()->isVisible());
  QTest::mouseClick(section.nothingAction(), Qt::LeftButton);
  EXPECT_EQ(section.state(), State::idle);
  EXPECT_TRUE(section.field()->text().isEmpty());
}

TEST(BeforeYouBuyTest, APoolIsResolvedToItsTokenOrReadAsUnreadable) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  const std::string link = "https://dexscreener.com/solana/" + kPool;
  // This link names a pool and not a token, so it goes to resolve first, and no look or check
  // starts until that answers.
  submit(section, link);
  ASSERT_EQ(pending.pools.size(), 1u);
  EXPECT_EQ(pending.pools[0].first, TokenLink::pool(Network::solana(), kPool));
  EXPECT_EQ(section.state(), State::idle) << "nothing changes until the answer";
  EXPECT_TRUE(pending.looks.empty());

  // The pool's token: the field shows its address and the check runs.
  pending.pools[0].second(AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(section.field()->text().toStdString(), kMint);
  EXPECT_EQ(section.state(), State::checking);
  ASSERT_EQ(pending.looks.size(), 1u);
  EXPECT_EQ(pending.looks[0].address, kMint);

  // A pool that names no token: the message, and the check before it stays as it was.
  submit(section, link);
  pending.pools[1].second(std::nullopt);
  EXPECT_EQ(section.state(), State::unreadable);
  // Unreadable typed text clears asked(); a failed lookup leaves the earlier question, here the
  // one for kMint, in place.
  EXPECT_TRUE(section.asked().has_value());

  // A lookup that answers after newer input is dropped, whichever way it answers.
  submit(section, link);
  submit(section, kOtherMint);
  // Were this answer accepted, it would overwrite the newer address in the field with kMint and
  // check the wrong token.
  pending.pools[2].second(AssetID::token(Network::solana(), kMint));
  EXPECT_EQ(section.field()->text().toStdString(), kOtherMint);
  EXPECT_EQ(section.asked()->asset.address, kOtherMint);
  // Edited and typed back to the same link: still newer input than the lookup.
  submit(section, link);
  // The link ends in "j", so removing and retyping that letter gives the same text again.
  // Comparing the text with the link could not show that the lookup is stale; the edit itself has
  // to count.
  QTest::keyClick(section.field(), Qt::Key_Backspace);
  QTest::keyClick(section.field(), 'j');
  ASSERT_EQ(section.field()->text().toStdString(), link);
  pending.pools[3].second(std::nullopt);
  EXPECT_NE(section.state(), State::unreadable);
}

TEST(BeforeYouBuyTest, ALinkNamingATokenIsReplacedByItsAddress) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  // The address is already in the link, so the look is recorded at once and no pool lookup has to
  // be answered.
  submit(section, "https://gmgn.ai/sol/token/" + kMint);
  EXPECT_EQ(section.field()->text().toStdString(), kMint);
  ASSERT_EQ(pending.looks.size(), 1u);
  EXPECT_EQ(pending.looks[0], AssetID::token(Network::solana(), kMint));
}

TEST(BeforeYouBuyTest, TheNetworkPickerShowsForABareEvmAddressWithSeveralNetworks) {
  Pending pending;
  BeforeYouBuy section(pending.services());
  section.show();
  // The text alone brings up the picker, before Return, so the network can be chosen before the
  // check starts.
  section.field()->setText(QString::fromStdString(kEvm));
  ASSERT_TRUE(section.picker()->isVisible());
  EXPECT_EQ(section.picker()->currentText().toStdString(), Network::ethereum().name());
  // Index 1 is the second network passed to services(), Base. The default is Ethereum, so the
  // asset below proves that the choice was used.
  section.picker()->setCurrentIndex(1);
  QTest::keyClick(section.field(), Qt::Key_Return);
  ASSERT_EQ(pending.looks.size(), 1u);
  EXPECT_EQ(pending.looks[0].network, Network::base());
  EXPECT_EQ(section.evm(), Network::base());
  EXPECT_EQ(section.picker()->currentText().toStdString(), Network::base().name());

  // A Solana address or a link: no picker.
  section.field()->setText(QString::fromStdString(kMint));
  EXPECT_FALSE(section.picker()->isVisible());
  section.field()->setText(QString::fromStdString("https://dexscreener.com/solana/" + kPool));
  EXPECT_FALSE(section.picker()->isVisible());

  // One EVM network: no picker, the check uses it.
  Pending single;
  BeforeYouBuy one(single.services({Network::base()}));
  one.show();
  one.field()->setText(QString::fromStdString(kEvm));
  EXPECT_FALSE(one.picker()->isVisible());
}

TEST(BeforeYouBuyTest, TheRecentTokensMenuChecksAPickedTokenAndIsOffWhenEmpty) {
  Pending pending;
  RoundTrip trip;
  // The trade is on Base while the default network is Ethereum, so picking it has to change evm()
  // for the test to pass.
  trip.asset = AssetID::token(Network::base(), kEvm);
  trip.symbol = "PEPE";
  BeforeYouBuy section(pending.services({Network::ethereum(), Network::base()}, {trip}));
  ASSERT_TRUE(section.recentMenu()->isEnabled());
  const auto actions = section.recentMenu()->menu()->actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text().toStdString(), "PEPE \u00B7 " + Network::base().name());
  // Triggering the action stands for picking the entry; the check starts without Return in the
  // field.
  actions[0]->trigger();
  ASSERT_EQ(pending.looks.size(), 1u);
  EXPECT_EQ(pending.looks[0], trip.asset);
  EXPECT_EQ(section.evm(), Network::base()) << "an EVM token sets the picked network";
  EXPECT_EQ(section.field()->text().toStdString(), kEvm);

  Pending none;
  BeforeYouBuy empty(none.services());
  EXPECT_FALSE(empty.recentMenu()->isEnabled());
}

TEST(BeforeYouBuyTest, TheSampleTraderGetsNoKeepAction) {
  Pending pending;
  BeforeYouBuy section(pending.services({Network::ethereum()}, {}, true));
  submit(section, kMint);
  pending.checks[0].second(answer("WIF"));
  ASSERT_NE(section.resultView(), nullptr);
  EXPECT_EQ(section.resultView()->planState(), PreTradeResult::PlanState::unavailable);
}

}  // namespace before_you_buy_tests
}  // namespace
}  // namespace qx::app
