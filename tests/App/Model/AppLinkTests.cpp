// Links from outside the application: the URL forms they are read from, and where the model
// sends the trader for each.
#include <gtest/gtest.h>

#include "App/ModelHarness.h"
#include "Model/AppLink.h"
#include "Model/AppModelMaker.h"
#include "Model/Navigator.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Workspace.h"
#include "Shell/AppLinks.h"

namespace qx::app {
namespace {
namespace app_link_tests {

// Reads each URL into an optional link and compares it whole, so a wrong route, a wrong value and
// a link where none belongs all fail the same way.
TEST(AppLink, ReadsOnlyTheFourRoutesOfItsUrlForm) {
  struct Case {
    const char* url;
    std::optional<AppLink> link;
  };
  // A rule id is one path segment, split before it is percent-decoded: "rule/abc/def" gives "abc",
  // while "size%2Fafter" keeps its slash as "size/after". A check takes the first "token" of the
  // query and ignores its path; an empty or valueless token gives no link.
  const Case cases[] = {
      {"quarvenix://rule/abc/def", AppLink{AppLink::Rule{"abc"}}},
      {"quarvenix://rule/size%2Fafter", AppLink{AppLink::Rule{"size/after"}}},
      {"quarvenix://rule/own.my%20rule", AppLink{AppLink::Rule{"own.my rule"}}},
      {"quarvenix://rule", std::nullopt},
      {"quarvenix://rule/", std::nullopt},
      {"quarvenix://trade/base:0xabc:1779950000", AppLink{AppLink::Trade{"base:0xabc:1779950000"}}},
      {"quarvenix://trade", std::nullopt},
      {"quarvenix://positions", AppLink{AppLink::Positions{}}},
      {"quarvenix://positions/anything", AppLink{AppLink::Positions{}}},
      {"quarvenix://check?x=1&token=0xabc&token=0xdef", AppLink{AppLink::Check{"0xabc"}}},
      {"quarvenix://check/ignored?token=https%3A%2F%2Fexample.test%2Ft%2F1", AppLink{AppLink::Check{"https://example.test/t/1"}}},
      {"quarvenix://check?token=", std::nullopt},
      {"quarvenix://check?token", std::nullopt},
      {"quarvenix://check", std::nullopt},
      // Whatever else arrives is no link: another host, no host, a file or an option.
      {"quarvenix://settings/reset", std::nullopt},
      {"quarvenix:rule/abc", std::nullopt},
      {"/home/trader/rule/abc", std::nullopt},
      {"--rule=abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AppLink::from(QUrl(QString::fromUtf8(c.url))), c.link) << c.url;
}

/// A review object whose token look-ups answer the link's own token, or nothing.
class LinkReviewer final : public QuietReviewer {
 public:
  // Answers only a link that already holds an asset. Any other target counts as a look-up too, but
  // finds nothing.
  std::optional<AssetID> resolve(const TokenLink& link) override {
    ++resolves;
    if (const auto* asset = std::get_if<AssetID>(&link.target)) return *asset;
    return std::nullopt;
  }
  // Atomic, so the test can read the count even if the model looks tokens up on another thread.
  std::atomic<int> resolves{0};
};

const std::string kToken = "0x3333333333333333333333333333333333333333";

class LinkModel : public ModelHarness {
 protected:
  // Builds the model, then the router on top of it, then publishes a review with one closed and
  // one open trip. With `withReview` false the published review is null, the state before a first
  // review.
  AppModel& start(bool withReview = true) {
    storeWallets({wallet(kAddress)});
    AppSetup made = setup();
    // Must be set before `build`. Handing out the shared `tokens` lets the test count the look-ups
    // the model makes.
    made.makeReviewer = [this](const Connections&, const Connections::Environment&, std::optional<std::filesystem::path>,
                               const std::shared_ptr<PriceTape>&,
                               const std::shared_ptr<ControlBook>&) { return tokens; };
    build(std::move(made));
    settle();
    // Connected after `settle`, so requests made during start-up are not counted in `shown`.
    QObject::connect(&navigatorOf(*model), &Navigator::mainWindowRequested, [this] { ++shown; });
    links = std::make_unique<LinkRouter>(*model);
    if (withReview) {
      Review review = complete();
      // Both trips are of the same token, so a trade link has to find its trip by id, not by
      // address.
      RoundTrip closed = openTrip(kToken);
      closed.openedAt = kNow - 7200;
      closed.closedAt = kNow - 3600;
      review.trips = {closed, openTrip(kToken)};
      publishedOf(*model).review = std::make_shared<const Review>(review);
      closedId = closed.id();
      openId = review.trips[1].id();
    } else {
      publishedOf(*model).review = std::shared_ptr<const Review>();
    }
    return *model;
  }
  void TearDown() override {
    // The router was made on `*model`, so it goes before the harness tears down.
    links.reset();
    ModelHarness::TearDown();
  }
  std::unique_ptr<LinkRouter> links;
  std::shared_ptr<LinkReviewer> tokens = std::make_shared<LinkReviewer>();
  int shown = 0;
  std::string closedId, openId;
};

TEST_F(LinkModel, ATradeOpensOnTheTradesPageWhenClosedAndOnThePositionsPageWhileOpen) {
  AppModel& m = start();
  links->openLink(AppLink{AppLink::Trade{closedId}});
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::trades());
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::trade(closedId));
  links->openLink(AppLink{AppLink::Trade{openId}});
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::positions());
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::position(openId));
  // One request for the window per link, whichever page it led to.
  EXPECT_EQ(shown, 2);
}

TEST_F(LinkModel, UnknownTradesAndRulesOnlyBringTheWindowForward) {
  AppModel& m = start();
  // Sets a known page first, so that staying on it shows the unknown ids moved nothing.
  workspaceOf(m).go(Workspace::Page::overview());
  links->openLink(AppLink{AppLink::Trade{"base:0xnone:1"}});
  links->openLink(AppLink{AppLink::Rule{"no.such.rule"}});
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::overview());
  EXPECT_FALSE(workspaceOf(m).pane->has_value());
  EXPECT_EQ(shown, 2);
}

TEST_F(LinkModel, AnAdoptedRuleOpensOnTheRulesPageAndPositionsOpenTheirPage) {
  AppModel& m = start();
  rulesOf(m).adopted = {AdoptedRule::make("age", RuleSpec{RuleSpec::TokenAge{86'400}}, std::nullopt, "Token age", {}, kNow)};
  // The id is read back from the adopted rule, so the link names exactly what the model holds.
  const std::string id = rulesOf(m).adopted->front().id;
  links->openLink(AppLink{AppLink::Rule{id}});
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::rules());
  EXPECT_EQ(*workspaceOf(m).pane, Workspace::Pane::rule(id));
  links->openLink(AppLink{AppLink::Positions{}});
  EXPECT_EQ(*workspaceOf(m).page, Workspace::Page::positions());
  EXPECT_EQ(shown, 2);
}

TEST_F(LinkModel, BeforeTheFirstReviewEveryLinkOnlyBringsTheWindowForward) {
  AppModel& m = start(false);
  const Workspace::Page before = *workspaceOf(m).page;
  links->openLink(AppLink{AppLink::Positions{}});
  links->openLink(AppLink{AppLink::Check{kToken}});
  // The direct entry for an asset, which passes through no `AppLink`, is held back in the same
  // way.
  links->openAssetCheck(AssetID::token(Network::base(), kToken));
  // Gives a look-up started by mistake time to reach the reviewer before the count is checked.
  settle();
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(*workspaceOf(m).page, before);
  EXPECT_EQ(tokens->resolves, 0);
  EXPECT_FALSE(positionsOf(m).card->has_value());
}

TEST_F(LinkModel, ACheckOpensTheCardOfItsTokenWithoutTheWindowAndNonsenseOpensNothing) {
  AppModel& m = start();
  links->openLink(AppLink{AppLink::Check{"not a token"}});
  settle();
  // Zero look-ups means the text was turned down before the reviewer was asked, not that the
  // reviewer found nothing.
  EXPECT_EQ(tokens->resolves, 0);
  EXPECT_FALSE(positionsOf(m).card->has_value());
  links->openLink(AppLink{AppLink::Check{kToken}});
  // The card appears only after the token look-up has answered, so the test waits for it.
  until([&] { return positionsOf(m).card->has_value(); });
  EXPECT_EQ((*positionsOf(m).card)->asset.address, kToken);
  EXPECT_FALSE((*positionsOf(m).card)->held);
  // With a review present a check leaves the window alone; without one, the same link asks for the
  // window instead.
  EXPECT_EQ(shown, 0);
}

}  // namespace app_link_tests
}  // namespace
}  // namespace qx::app
