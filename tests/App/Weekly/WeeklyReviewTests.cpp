// The weekly review sheet over a model: its steps, the tagging rows and their link, the rules'
// rows, the closing step, and the week's marks with the undoable closing of the week.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

#include "App/ModelHarness.h"
#include "Coaching/Weekly.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Undo/UndoModel.h"
#include "Model/Week/WeekModel.h"
#include "Model/Workspace.h"
#include "Reports/ReportsTestData.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Trades/BookSupport.h"
#include "Weekly/WeeklyReview.h"

namespace qx::app {
namespace {
namespace weekly_review_tests {

// Gives the sheet's tests a built model, a week of made-up trades and a summary to review. Call
// trades() before week(), because week() counts the trips of the review published at that moment.
// The sheet takes its steps from both: untagged trades come from the review, rule rows from the
// summary.
class WeeklyHarness : public ModelHarness {
 protected:
  void SetUp() override {
    ModelHarness::SetUp();
    build();
    // The manager can be attached only once build() has made the model. The test keeps a share of
    // it, so it can call undo and redo directly.
    undoOf(*model).undoManager = undo;
  }

  /// The Monday of the week before the clock's.
  Date monday() const { return Weekly::week(kNow - 7 * 86'400, Calendar::current()).start; }

  /// A closed trade of the week: opened `minutes` after Tuesday 09:00, sold ten minutes on.
  static RoundTrip trade(const std::string& token, Date monday, double minutes, double result = 5) {
    // With minutes = 20 the trade opens on Tuesday at 09:20 and closes at 09:30. By default it
    // goes in at 100 and out at 105.
    const Date opened = monday + 86'400 + 9 * 3'600 + minutes * 60;
    RoundTrip trip = reporttest::trade(token, opened, opened + 600, 100, 100 + result, 0, Network::base());
    trip.symbol = token;
    return trip;
  }

  /// A review of `count` trades of last week, "T0" opened first.
  void trades(int count, bool glance = false) {
    // A glance builds on a first look instead of a complete review; the sheet treats the two
    // differently when it offers tags.
    Review review = glance ? firstLook(kNow - 30 * 86'400) : complete();
    // Trades start 20 minutes apart and last ten, so they do not overlap, and the order of opening
    // is also the order of closing. Index i in trips is therefore the trade "T" plus i.
    for (int i = 0; i < count; ++i) review.trips.push_back(trade("T" + std::to_string(i), monday(), i * 20.0));
    publishedOf(*model).review = std::make_shared<const Review>(review);
  }

  // Leaves the rules and the judged counts empty, so a test gets no rules step unless it adds
  // rules itself. Without a published review the count is 0.
  WeekSummary week(std::int64_t weeks = 1) const {
    WeekSummary summary;
    summary.start = monday();
    summary.weeks = weeks;
    summary.trades =
        *publishedOf(*model).review ? static_cast<std::int64_t>((*publishedOf(*model).review)->trips.size()) : 0;
    return summary;
  }

  // Counts broken trades, while the sheet shows followed ones: 4 trades with 1 break read as "3 of
  // 4 trades followed it".
  static WeekSummary::RuleWeek ruleWeek(const std::string& id, std::int64_t trades, std::int64_t breaks, double cost = 0) {
    return {id, "Rule " + id, trades, breaks, cost};
  }

  /// Every text the shown step draws, in order, joined by "|".
  static std::string texts(const WeeklyReview& sheet) {
    std::string all;
    // Reads labels alone. The text of a chip or another button is not in the result, so a tag
    // found here is drawn as a label.
    for (const QLabel* label : sheet.stepArea()->findChildren<QLabel*>()) all += label->text().toStdString() + "|";
    return all;
  }
  static void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Made with the fixture, before SetUp runs, so it is ready to be handed to the model.
  std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
};

TEST_F(WeeklyHarness, NothingToReviewIsTheClosingStepAloneAndRecordsTheWeekOnAppearing) {
  trades(3);
  // Tags every trade, which leaves nothing for the tags step. With no rules in the summary either,
  // only the closing step remains.
  for (int i = 0; i < 3; ++i)
    notesOf(*model).setNote(TripNote::make({"FOMO"}, ""), (*publishedOf(*model).review)->trips[i].id());
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model), week(),
                     0);
  EXPECT_EQ(sheet.steps(), std::vector<WeeklyReview::Step>{WeeklyReview::Step::done});
  EXPECT_FALSE(sheet.stepLine());
  EXPECT_NE(sheet.doneButton(), nullptr);
  EXPECT_EQ(sheet.nextButton(), nullptr);
  EXPECT_EQ(sheet.closeButton(), nullptr);
  // Building the sheet must not mark the week; showing the closing step does. This check and the
  // one after show() pin down that order.
  EXPECT_FALSE(*weekOf(*model).weekReviewed);
  sheet.show();
  EXPECT_EQ(*weekOf(*model).weekReviewed, monday());
  click(sheet.doneButton());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(WeeklyHarness, AFirstLookNeverTagsAndTheStepsCountWithoutTheClosingOne) {
  trades(4, true);
  WeekSummary summary = week();
  summary.rules = {ruleWeek("a", 2, 0)};
  // Four untagged trades are there, yet no tags step appears, because the review is a first look.
  // The same summary over a complete review gets the step below.
  EXPECT_EQ(WeeklyReview(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                         summary, 0)
                .steps(),
            (std::vector<WeeklyReview::Step>{WeeklyReview::Step::rules, WeeklyReview::Step::done}));

  trades(4);
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                     summary, 0);
  ASSERT_EQ(sheet.steps(), (std::vector<WeeklyReview::Step>{WeeklyReview::Step::tags, WeeklyReview::Step::rules,
                                                            WeeklyReview::Step::done}));
  sheet.show();
  // There are three steps, but the closing one is not counted, so the line says 2 and disappears
  // on the last page.
  EXPECT_EQ(sheet.stepLine(), "Step 1 of 2");
  click(sheet.nextButton());
  EXPECT_EQ(sheet.stepLine(), "Step 2 of 2");
  EXPECT_FALSE(*weekOf(*model).weekReviewed);  // not until the closing step
  click(sheet.nextButton());
  EXPECT_EQ(sheet.shown(), WeeklyReview::Step::done);
  EXPECT_FALSE(sheet.stepLine());
  EXPECT_EQ(*weekOf(*model).weekReviewed, monday());

  // Closing before the end records nothing.
  weekOf(*model).weekReviewed = std::nullopt;
  // The sheet before this one recorded the week, so the mark was emptied; a value found after
  // closing could then come only from this sheet.
  WeeklyReview closed(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                      summary, 0);
  closed.show();
  click(closed.closeButton());
  EXPECT_EQ(closed.result(), QDialog::Rejected);
  EXPECT_FALSE(*weekOf(*model).weekReviewed);

  // Built past its end it starts at the closing step and records nothing.
  WeeklyReview past(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model), summary,
                    9);
  past.show();
  // Index 9 is beyond the three steps, so the sheet stops at the last one. Landing there this way
  // is not the same as finishing the review, so the week stays unmarked.
  EXPECT_EQ(past.shown(), WeeklyReview::Step::done);
  EXPECT_FALSE(*weekOf(*model).weekReviewed);
}

TEST_F(WeeklyHarness, ASpanOfWeeksIsRecordedOnTheFirstDayOfItsLastWeek) {
  trades(2);
  publishedOf(*model).review = std::make_shared<const Review>(complete());  // nothing to tag
  // The published review has no trips by now, so this summary counts 0 trades. The one rule added
  // next gives the sheet a step to leave.
  WeekSummary summary = week(2);
  summary.rules = {ruleWeek("a", 1, 0)};
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                     summary, 0);
  sheet.show();
  click(sheet.nextButton());
  // With weeks = 2 the mark is the start of the second week, seven days on. The calendar adds the
  // days, so a change of clocks in between does not shift the hour.
  EXPECT_EQ(*weekOf(*model).weekReviewed, *Calendar::current().addingDays(monday(), 7));
}

TEST_F(WeeklyHarness, EightTradesAreOfferedAndTheRestIsALinkThatFollowsTheirTags) {
  trades(12);
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model), week(),
                     0);
  sheet.show();
  // Newest close first: T11 … T4 are the rows, T3 … T0 the rest.
  std::set<QString> rows;
  // A row has several chips that carry the same trip id, so the set counts rows and not chips.
  for (AppButton* chip : sheet.chips()) rows.insert(chip->property("trip").toString());
  EXPECT_EQ(rows.size(), 8U);
  const auto& tagging = *sheet.tagging();
  // The tagging list holds all twelve trades; the limit of eight applies to the rows drawn.
  ASSERT_EQ(tagging.size(), 12U);
  EXPECT_EQ(tagging.front().symbol, "T11");
  ASSERT_NE(sheet.moreLink(), nullptr);
  EXPECT_EQ(sheet.moreLink()->text(), "Show 4 More Trades in Trades");

  const auto& trips = (*publishedOf(*model).review)->trips;
  // T0 and T1 are among the trades behind the link, so tagging them while the sheet is open lowers
  // its number from 4 to 2.
  notesOf(*model).setNote(TripNote::make({"News"}, ""), trips[0].id());
  notesOf(*model).setNote(TripNote::make({"News"}, ""), trips[1].id());
  ASSERT_NE(sheet.moreLink(), nullptr);
  EXPECT_EQ(sheet.moreLink()->text(), "Show 2 More Trades in Trades");

  click(sheet.moreLink());
  ASSERT_TRUE(*workspaceOf(*model).set);
  // The link hands over the trades that are still untagged at the time of the click, so T0 and T1
  // are no longer in the set.
  EXPECT_EQ((*workspaceOf(*model).set)->trips, (std::set<std::string>{trips[2].id(), trips[3].id()}));
  EXPECT_EQ((*workspaceOf(*model).set)->title, "No tag in the review");
  EXPECT_EQ(*workspaceOf(*model).filters, std::vector<TradeFilter>{TradeFilter::untagged()});
  // Following the link leaves the sheet without finishing it, so the result is a rejection.
  EXPECT_EQ(sheet.result(), QDialog::Rejected);

  // Now four of twelve are tagged and eight are left, which is exactly what the rows can hold, so
  // a new sheet has no link.
  notesOf(*model).setNote(TripNote::make({"News"}, ""), trips[2].id());
  notesOf(*model).setNote(TripNote::make({"News"}, ""), trips[3].id());
  WeeklyReview again(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model), week(),
                     0);
  again.show();
  EXPECT_EQ(again.moreLink(), nullptr);
}

TEST_F(WeeklyHarness, AChipTagsItsTradeAsOneUndoableChangeAndTheChipsBecomeTheTagsInUse) {
  trades(3);
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model), week(),
                     0);
  sheet.show();
  std::vector<std::string> titles;
  for (AppButton* chip : sheet.chips())
    if (chip->property("trip").toString().toStdString() == (*publishedOf(*model).review)->trips[2].id())
      titles.push_back(chip->text().toStdString());
  // No trade has a tag yet, so the row falls back on these four starting tags, in this order.
  EXPECT_EQ(titles, (std::vector<std::string>{"Prepared", "FOMO", "News", "Revenge"}));

  AppButton* fomo = nullptr;
  for (AppButton* chip : sheet.chips())
    if (chip->text() == "FOMO" &&
        chip->property("trip").toString().toStdString() == (*publishedOf(*model).review)->trips[2].id())
      fomo = chip;
  click(fomo);
  // The id is copied before undo, so both checks ask about the same trade.
  const std::string id = (*publishedOf(*model).review)->trips[2].id();
  EXPECT_EQ(notesOf(*model).note(id).tags, std::vector<std::string>{"FOMO"});
  EXPECT_EQ((*undoOf(*model).toast)->text, "Tag FOMO added to 1 row");
  // The row stays, with its tags; the other rows offer the one tag in use.
  EXPECT_NE(texts(sheet).find("FOMO|"), std::string::npos);
  // The tagged row shows its tag in place of chips. The two other rows offer one chip each, since
  // FOMO is now the one tag in use.
  EXPECT_EQ(sheet.chips().size(), 2U);
  for (AppButton* chip : sheet.chips()) EXPECT_EQ(chip->text(), "FOMO");
  undo->undo();
  EXPECT_TRUE(notesOf(*model).note(id).tags.empty());
  // Undo leaves no tag in use, so the starting tags return: 3 rows with 4 chips are 12.
  EXPECT_EQ(sheet.chips().size(), 12U);
}

TEST_F(WeeklyHarness, RuleRowsCountTheirTradesAndShowOnlyCostsBelowHalfACent) {
  publishedOf(*model).review = std::make_shared<const Review>(complete());
  WeekSummary summary = week();
  // The two costs lie on either side of half a cent: -0.004 would round to zero and is left out,
  // while -0.006 rounds to a full cent and is shown. Rule c has no trades, so it gets words
  // instead of "0 of 0".
  summary.rules = {ruleWeek("a", 4, 1, -0.004), ruleWeek("b", 3, 1, -0.006), ruleWeek("c", 0, 0)};
  WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                     summary, 0);
  sheet.show();
  const std::string shown = texts(sheet);
  EXPECT_NE(shown.find("Rule a|3 of 4 trades followed it|"), std::string::npos) << shown;
  // The sheet writes a true minus sign, U+2212, so a search with a plain hyphen would pass without
  // proving anything.
  EXPECT_EQ(shown.find("\u22120.00"), std::string::npos);
  EXPECT_NE(shown.find("Rule b|2 of 3 trades followed it|" + Display::usd(-0.006, true) + "|"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Rule c|No trades|"), std::string::npos) << shown;
}

TEST_F(WeeklyHarness, TheClosingStepSaysTheResultAgainstTheSpanBefore) {
  WeekSummary summary = week();
  summary.judged = 9;
  summary.broke = 2;
  // The text is made from the summary alone, so no sheet is needed here.
  EXPECT_EQ(WeeklyReview::resultText(summary), "Not followed: 2 of 9 trades.");
  // A span before with no judged trades adds nothing to the sentence; "0 of 0" would tell the
  // reader nothing.
  summary.before = WeekSummary::Counts{0, 0, {}};
  EXPECT_EQ(WeeklyReview::resultText(summary), "Not followed: 2 of 9 trades.");
  summary.before = WeekSummary::Counts{1, 1, {}};
  EXPECT_EQ(WeeklyReview::resultText(summary), "Not followed: 2 of 9 trades. The week before: 1 of 1 trade.");
  // The same earlier counts get other words once the summary covers more than one week.
  summary.weeks = 3;
  EXPECT_EQ(WeeklyReview::resultText(summary), "Not followed: 2 of 9 trades. Prior 3 weeks: 1 of 1 trade.");
}

TEST_F(WeeklyHarness, TheClosingRowsAppearAtOnceWithReducedMotionAndTheSealBouncesOnlyWithMotion) {
  publishedOf(*model).review = std::make_shared<const Review>(complete());
  WeekSummary summary = week();
  summary.judged = 10;
  summary.broke = 1;
  summary.rules = {ruleWeek("a", 5, 1), ruleWeek("b", 0, 0), ruleWeek("c", 4, 0)};
  // Before, 5 of 10 trades broke a rule; now it is 1 of 10. The share fell from 50 to 10 percent,
  // which fewerBreaks() needs. Rule c is listed with 0 earlier trades to test the missing "before"
  // count.
  summary.before = WeekSummary::Counts{10, 5, {{"a", ruleWeek("a", 2, 1)}, {"c", ruleWeek("c", 0, 0)}}};
  ASSERT_TRUE(summary.fewerBreaks());

  for (const bool reduce : {true, false}) {
    // The steps are the rules and the closing one, since there are no trades to tag. Starting at 1
    // therefore opens the closing step directly.
    WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                       summary, 1);
    // Set before show(), because the closing step decides as it appears whether its rows fade in
    // and the seal bounces.
    sheet.setReduceMotion(reduce);
    sheet.show();
    ASSERT_EQ(sheet.shown(), WeeklyReview::Step::done);
    EXPECT_EQ(sheet.marks(), 2);
    ASSERT_EQ(sheet.markRows().size(), 2U);  // the rules with trades
    EXPECT_EQ(sheet.bounces(), reduce ? 0 : 1);
    // Looks at the second row, which with motion is still invisible just after show() and with
    // reduced motion is fully there.
    const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(sheet.markRows()[1]->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->opacity(), reduce ? 1.0 : 0.0) << reduce;  // with motion it rises later
    const std::string shown = texts(sheet);
    // Both counts are of followed trades: 5 less 1 now, and 2 less 1 before.
    EXPECT_NE(shown.find("4 of 5 trades followed it|before: 1 of 2|"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("before: 0 of 0"), std::string::npos);  // no trades before: no count
    EXPECT_NE(shown.find("A smaller share of your trades broke your rules this week."), std::string::npos);
  }
}

TEST_F(WeeklyHarness, ClosingTheWeekSetsBothMarksInOneUndoableStep) {
  const Date earlier = kNow - 20 * 86'400;
  // Assigned directly, so it adds no step of its own and the single undo below has to bring back
  // exactly this value.
  weekOf(*model).weekReviewed = earlier;
  weekOf(*model).closeWeek(kNow, kNow);
  EXPECT_EQ(*weekOf(*model).weekReviewed, kNow);
  EXPECT_EQ(*weekOf(*model).weekClosed, kNow);
  // A new SavedState over the same defaults shows that the mark was stored and not only held by
  // the model.
  EXPECT_EQ(SavedState(*defaults).weekClosed(), kNow);
  EXPECT_EQ((*undoOf(*model).toast)->text, "Week closed");
  // One undo reverts both marks, in the model and in the store; one redo sets both again.
  undo->undo();
  EXPECT_EQ(*weekOf(*model).weekReviewed, earlier);
  EXPECT_FALSE(*weekOf(*model).weekClosed);
  EXPECT_FALSE(SavedState(*defaults).weekClosed());
  undo->redo();
  EXPECT_EQ(*weekOf(*model).weekReviewed, kNow);
  EXPECT_EQ(*weekOf(*model).weekClosed, kNow);
}

TEST_F(WeeklyHarness, FollowSetsTheNextRuleFollowingAndNotNowOnlyMovesOnBothRecordingTheWeek) {
  trades(2);
  // With the trades tagged and no rules in the summary, the sheet goes straight to the next rule.
  for (const auto& trip : (*publishedOf(*model).review)->trips)
    notesOf(*model).setNote(TripNote::make({"News"}, ""), trip.id());
  RuleBook::Rule next = testing_trips::floorRule("stop", {(*publishedOf(*model).review)->trips[0].id()}, 0,
                                                 RuleSpec{RuleSpec::PriceStop{0.15}});
  Trust trust;
  trust.grade = Trust::Grade::solid;
  next.trust = trust;
  publishedOf(*model).book =
      std::make_shared<const RuleBook>(testing_trips::bookOf((*publishedOf(*model).review)->trips, {next}));
  // These checks guard the set-up: if the book offered no ready rule, the missing step would look
  // like a fault of the sheet.
  ASSERT_TRUE(rulesOf(*model).nextRule());
  ASSERT_TRUE(rulesOf(*model).nextRule()->ready);

  const RuleState before = rulesOf(*model).state((*publishedOf(*model).book)->rules[0]);
  ASSERT_NE(before, RuleState::following);
  // Not Now has to come first. Following changes the rule's state in the shared model, and the
  // first pass expects that state to be untouched.
  for (const bool follow : {false, true}) {
    // Emptied for each pass, so the mark found later was made by this sheet and not by the one
    // before.
    weekOf(*model).weekReviewed = std::nullopt;
    WeeklyReview sheet(publishedOf(*model), workspaceOf(*model), rulesOf(*model), notesOf(*model), weekOf(*model),
                       week(), 0);
    ASSERT_EQ(sheet.steps(), (std::vector<WeeklyReview::Step>{WeeklyReview::Step::next, WeeklyReview::Step::done}));
    sheet.show();
    EXPECT_NE(texts(sheet).find("Your last rule finished its run. You can follow the next one now."), std::string::npos);
    click(follow ? sheet.followButton() : sheet.notNowButton());
    EXPECT_EQ(sheet.shown(), WeeklyReview::Step::done);
    EXPECT_EQ(*weekOf(*model).weekReviewed, monday());
    EXPECT_EQ(rulesOf(*model).state((*publishedOf(*model).book)->rules[0]), follow ? RuleState::following : before)
        << follow;
  }
}

TEST_F(WeeklyHarness, TheWindowPresentsTheWeekUnderReviewAndClosingTheSheetClearsIt) {
  trades(2);
  QWidget window;
  auto* presenter = new WeeklyReviewPresenter(publishedOf(*model), workspaceOf(*model), rulesOf(*model),
                                              notesOf(*model), weekOf(*model), &window, [] { return true; });
  EXPECT_EQ(presenter->sheet(), nullptr);
  weekOf(*model).reviewingWeek = week();
  // The presenter answers a change of reviewingWeek through the event loop, so the sheet exists
  // only after the events have run.
  QCoreApplication::processEvents();
  ASSERT_NE(presenter->sheet(), nullptr);
  EXPECT_EQ(presenter->sheet()->at(), 0);
  click(presenter->sheet()->closeButton());
  // Closing the sheet empties the model's value as well. Otherwise the model would still say that
  // a week is under review.
  EXPECT_FALSE(*weekOf(*model).reviewingWeek);
  // processEvents does not carry out deferred deletes posted at this level, so they are sent by
  // hand. After that the presenter no longer points to the sheet.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(presenter->sheet(), nullptr);
}

TEST_F(WeeklyHarness, TheWeeksNoteStaysOnOfferUntilNineDaysAfterItsReviewAndNotOnceClosed) {
  EXPECT_FALSE(weekOf(*model).weekNote());  // no review
  // A review with no trips is still not enough for a note; the trades published next are what
  // bring it.
  publishedOf(*model).review = std::make_shared<const Review>(complete());
  EXPECT_FALSE(weekOf(*model).weekNote());  // no trade in the stretch
  trades(3);
  const auto note = weekOf(*model).weekNote();
  ASSERT_TRUE(note);
  EXPECT_EQ(note->trades, 3);
  const Date last = note->lastMonday(Calendar::utc());

  weekOf(*model).weekReviewed = last;
  // The review mark alone does not end the offer: eight and a half days after that Monday the note
  // is still there. At exactly nine days it is gone, so the limit itself is already too late.
  tickClock(*model, last + 8.5 * 86'400);
  EXPECT_TRUE(weekOf(*model).weekNote());
  tickClock(*model, last + 9 * 86'400);
  EXPECT_FALSE(weekOf(*model).weekNote());
  // The clock goes back inside the nine days, so the closing mark set next is the one thing that
  // can hide the note.
  tickClock(*model, last + 8.5 * 86'400);
  weekOf(*model).weekClosed = last;
  EXPECT_FALSE(weekOf(*model).weekNote());

  // The weekly notification's review action opens the sheet on the note.
  weekOf(*model).weekClosed = std::nullopt;
  run(NotificationCommand{NotificationCommand::StartReview{}});
  EXPECT_EQ(*weekOf(*model).reviewingWeek, weekOf(*model).weekNote());
  // Two empty values would also compare equal in the check above, so this one makes sure that a
  // week was really opened.
  ASSERT_TRUE(*weekOf(*model).reviewingWeek);
}

}  // namespace weekly_review_tests
}  // namespace
}  // namespace qx::app
