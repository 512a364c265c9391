// The browser request handler: reading a message, the shared answers, "status", "continue"
// and "pulse", the origins read from page texts, and the readings bound for a request.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppGroup/BrowserRequest.h"
#include "AppGroup/DarwinNotice.h"
#include "AppGroup/InboxEvent.h"
#include "AppGroup/NativeRequests.h"
#include "AppGroup/Snapshot.h"
#include "BrowserRequestFakes.h"
#include "Records/Fact.h"
#include "Records/FactReadings.h"
#include "Standings/Seismograph.h"
#include "support/Fakes.h"
#include "support/PeakHeap.h"


namespace qx {
namespace {
namespace native_requests_tests {

namespace fs = std::filesystem;
using namespace browser_request_fakes;
using test::TempDir;

// Returns the raw reply text, so tests that use it also pin key order and spacing. Tests that go
// through answerOf compare parsed JSON instead and can look into the FakeReview afterwards.
std::string handled(std::string_view message, const std::optional<Snapshot>& snapshot = std::nullopt,
                    const std::optional<fs::path>& group = std::nullopt) {
  // A fresh review for each call keeps counts and recordings of one message out of the next. It is
  // a local because the resolvers are taken from it and it must outlive the handle call.
  FakeReview review;
  return NativeRequests::handle(message, snapshot, group, kNow, review.resolvers());
}

// A notice is observed through its file. The file stays when the inbox is drained, so a test may
// drain first and ask afterwards, but the answer covers the whole life of the folder and not just
// the last message.
bool noticed(const fs::path& group) {
  const auto file = DarwinNotice::file(group, InboxEvent::posted);
  return file && fs::exists(*file);
}

// Messages carry time in milliseconds while Date counts seconds, hence the factor of 1000. Without
// a value the key is left out altogether, which is how the tests build a pulse that lacks one.
Json pulseItem(Date at, std::string_view kind, std::optional<double> value = std::nullopt) {
  Json item{{"at", at * 1000}, {"kind", kind}};
  if (value) item["value"] = *value;
  return item;
}

TEST(NativeRequests, UnreadableMessagesAndUnknownTypesCarryAnError) {
  // Text that does not parse, JSON that is not an object, and an object whose type is missing or
  // not a text share this one answer.
  const std::string bad = R"({"error":"bad request","ok":false})";
  for (const std::string_view message :
       {"", "[]", R"({"type":7})", "not json", R"("check")", R"({"kind":"check"})", R"({"type":null})", "{\"type\":"})
    EXPECT_EQ(handled(message), bad) << message;
  // Nested far deeper than any message: still one answer, no crash.
  EXPECT_EQ(handled(std::string(100'000, '[')), bad);
  // The byte 0xFF occurs nowhere in valid UTF-8. The type "seen" is a known one, so the "bad
  // request" answer shows that the whole message failed to parse, not that its type was refused.
  EXPECT_EQ(handled("{\"type\":\"seen\",\"text\":\"\xff\"}"), bad) << "invalid UTF-8 is no JSON";

  // A type that is a text passes the reading step and then fails the lookup, so the error differs
  // from the one above. The match is exact: another case, a trailing blank and an empty text are
  // all unknown.
  const std::string unknown = R"({"error":"unknown request","ok":false})";
  for (const std::string_view message : {R"({"type":"Check"})", R"({"type":"STATUS"})", R"({"type":""})",
                                         R"({"type":"ping"})", R"({"type":"check "})"})
    EXPECT_EQ(handled(message), unknown) << message;

  // A known request that cannot be served says no reason.
  EXPECT_EQ(handled(R"({"type":"check"})"), R"({"ok":false})");
}

TEST(NativeRequests, StatusTellsTheStopInMillisecondsAndHasNoOk) {
  // With no snapshot the request is still answered, with an empty list and no stop, so the reader
  // of the reply finds both keys in either case.
  EXPECT_EQ(handled(R"({"type":"status"})"), R"({"sites":[],"stop":false})");

  Snapshot snapshot = readSnapshot({});
  snapshot.blockedSites = {"gmgn.ai", "pump.fun"};
  EXPECT_EQ(handled(R"({"type":"status"})", snapshot), R"({"sites":["gmgn.ai","pump.fun"],"stop":false})");

  // kNow is 1731945600 seconds, so two hours later is 1731952800 seconds and "until" is
  // 1731952800000. The comparison is on text, so it also fails if a whole number of milliseconds
  // is written with a fraction or an exponent.
  const Date sixPM = kNow + 2 * 3'600;  // 18:00 UTC
  snapshot.manualStop = ManualStop{kNow - 600, sixPM};
  EXPECT_EQ(handled(R"({"type":"status"})", snapshot),
            R"({"sites":["gmgn.ai","pump.fun"],"stop":true,"until":1731952800000})");

  // A stop ending within a second keeps its fraction in milliseconds.
  snapshot.manualStop = ManualStop{kNow - 600, kNow + 0.25};
  // A quarter of a second is exact in binary, so 250 ms can be compared for equality. The half
  // millisecond below is not exact.
  EXPECT_EQ(Json::parse(handled(R"({"type":"status"})", snapshot))["until"], 1'731'945'600'250);
  // Near 1.7 billion seconds neighbouring doubles lie about 0.00000024 s apart, which is 0.00024
  // ms. The sum is therefore slightly off 0.5 ms, and the tolerance of 0.001 ms leaves room for
  // that while still catching a value rounded to whole milliseconds.
  snapshot.manualStop = ManualStop{kNow - 600, kNow + 0.0005};
  EXPECT_NEAR(Json::parse(handled(R"({"type":"status"})", snapshot))["until"].get<double>(), 1'731'945'600'000.5, 1e-3);

  // Without a read the snapshot has no standing: no stop.
  snapshot.manualStop = ManualStop{kNow - 600, sixPM};
  // The stop is set back to one that runs for two hours, so the missing read time alone turns
  // "stop" to false. The blocked sites do not depend on the read time and are still listed.
  snapshot.readAt.reset();
  EXPECT_EQ(handled(R"({"type":"status"})", snapshot), R"({"sites":["gmgn.ai","pump.fun"],"stop":false})");
}

TEST(NativeRequests, ContinuePostsTheSiteCutTo100Characters) {
  TempDir group;
  // A missing site and a site that is not a text are answered with ok, yet they leave no event.
  // The two checks after them also require that no notice goes out when nothing was posted.
  EXPECT_EQ(handled(R"({"type":"continue"})", std::nullopt, group.path()), R"({"ok":true})");
  EXPECT_EQ(handled(R"({"type":"continue","site":42})", std::nullopt, group.path()), R"({"ok":true})");
  EXPECT_TRUE(InboxEvent::drain(group.path()).empty());
  EXPECT_FALSE(noticed(group.path()));
  EXPECT_EQ(handled(R"({"type":"continue","site":"GMGN.ai"})"), R"({"ok":true})") << "no folder: nothing to post";

  // 99 letters, then characters of several code points each: the cut keeps them whole.
  const std::string flag = "\U0001F1EB\U0001F1F7";
  // "G" and 98 letters make 99 characters, the first flag is the 100th, and the second flag and
  // "tail" fall away. A cut at 100 code points would keep just half of the first flag, and a cut
  // at 100 bytes would leave a broken sequence.
  const std::string site = "G" + std::string(98, 'a') + flag + flag + "tail";
  EXPECT_EQ(handled(Json{{"type", "continue"}, {"site", site}}.dump(), std::nullopt, group.path()), R"({"ok":true})");
  const auto events = InboxEvent::drain(group.path());
  ASSERT_EQ(events.size(), 1u);
  // The event carries the time handed to the handler, not the clock's, which is what makes this
  // equality possible.
  EXPECT_EQ(events[0].at, kNow);
  // std::get throws if the event is of another kind, so the line checks the kind as well. The
  // capital G stays: this site is cut but not lower-cased, unlike the hosts that siteOrigin reads.
  EXPECT_EQ(std::get<InboxEvent::Continued>(events[0].kind).site, "G" + std::string(98, 'a') + flag);
  EXPECT_TRUE(noticed(group.path()));
}

TEST(NativeRequests, HugeTextsCostTheirCutNotTheirLength) {
  if (!test::canMeasureHeap) GTEST_SKIP() << "heap hooks come with the address sanitizer";
  // Four million characters of outside text in each place a message's text is cut: parsing
  // the message costs a few times its size, but cutting a text must cost nothing of its
  // length (a list of its characters cost over a hundred times its size).
  const std::string huge(std::size_t{4} << 20, 'a');
  // The text is 4'194'304 bytes long, so the bound is 33'554'432 bytes for a whole request,
  // parsing included. The direct calls below get an eighth of it, exactly one text length, so a
  // single full copy of the text already breaks them.
  const long long bound = static_cast<long long>(huge.size()) * 8;
  TempDir group;
  // The message is built before the measured call. Built inside the lambda, its own copies of the
  // text would count against the handler.
  const std::string continueMessage = Json{{"type", "continue"}, {"site", huge}}.dump();
  EXPECT_LT(test::peakHeapOf([&] { handled(continueMessage, std::nullopt, group.path()); }), bound) << "continue";
  const auto events = InboxEvent::drain(group.path());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<InboxEvent::Continued>(events[0].kind).site, std::string(100, 'a'));

  // The leading blank makes trimming and cutting work together. The result must still have the
  // full label length in letters, so the blank may not use up one of the places.
  const Json longLabel{{"host", "x.com"}, {"label", " " + huge}};
  // Declared outside the lambda so that the label can be checked after the measurement. The checks
  // then add nothing to the measured peak.
  std::optional<Origin> labelled;
  EXPECT_LT(test::peakHeapOf([&] { labelled = NativeRequests::siteOrigin(longLabel); }), bound / 8) << "label";
  ASSERT_TRUE(labelled && labelled->label);
  EXPECT_EQ(*labelled->label, std::string(Origin::maxLabelLength, 'a'));

  // A host or an asset key that is too long is refused, not cut, so the result here is empty. The
  // bound asks that this refusal, too, comes without copying the text.
  const Json longHost{{"host", huge}};
  EXPECT_LT(test::peakHeapOf([&] { EXPECT_FALSE(NativeRequests::siteOrigin(longHost)); }), bound / 8) << "host";
  const Json longAsset = Json::array({{{"asset", huge}, {"host", "x.com"}}});
  EXPECT_LT(test::peakHeapOf([&] { EXPECT_TRUE(NativeRequests::seenOrigins(longAsset).empty()); }), bound / 8) << "seen asset";
  EXPECT_LT(test::peakHeapOf([&] { EXPECT_EQ(NativeRequests::firstCharacters(huge, 3), "aaa"); }), bound / 8) << "cut";
}

TEST(NativeRequests, AnEventTheInboxCannotKeepIsAnsweredAsNotKeptAndCountedForTheApplication) {
  // The inbox full (its application not running to drain it): the browser hears that what it
  // sent was not kept, the application still gets its notice, and it finds the count of the
  // dropped events at its next drain.
  TempDir group;
  // Nothing has been posted yet, so the test makes the inbox folder itself before it fills it.
  fs::create_directories(group / "inbox");
  // Writes files named 0.json, 1.json and so on up to the limit. What matters is their number:
  // their content is no event, yet they take up the places.
  for (std::size_t i = 0; i < InboxEvent::countLimit; ++i) test::writeFileText(group / "inbox" / (std::to_string(i) + ".json"), "{}");
  Snapshot examining = readSnapshot();
  // Needed to reach the inbox at all. With examine unset a pulse is refused earlier, with ok false
  // and no error, and the count of dropped events would come out as one.
  examining.examine = true;
  const std::string notKept = R"({"error":"not kept","ok":false})";
  EXPECT_EQ(handled(R"({"type":"continue","site":"gmgn.ai"})", std::nullopt, group.path()), notKept);
  EXPECT_EQ(handled(Json{{"type", "pulse"}, {"pulses", Json::array({pulseItem(kNow, "tabSwitch")})}}.dump(), examining,
                    group.path()),
            notKept);
  EXPECT_TRUE(noticed(group.path()));
  const auto drained = InboxEvent::drainAll(group.path());
  // One for the "continue" and one for the "pulse". Each refused event counts once, whatever its
  // kind.
  EXPECT_EQ(drained.dropped, 2);
  EXPECT_TRUE(drained.events.empty());  // the filler decodes as no event
  // Taken by that drain: the next one counts afresh, and a kept event is answered as kept.
  EXPECT_EQ(handled(R"({"type":"continue","site":"gmgn.ai"})", std::nullopt, group.path()), R"({"ok":true})");
  // Two things must have been reset by the first drain: the places in the inbox, or this event
  // would not be there, and the count, or it would still read 2.
  const auto next = InboxEvent::drainAll(group.path());
  EXPECT_EQ(next.dropped, 0);
  EXPECT_EQ(next.events.size(), 1u);
}

TEST(NativeRequests, AGroupFolderThatCannotBeTrustedRefusesEveryRequest) {
  // Another user's snapshot in a folder everyone can write in unblocks no site and lifts no
  // stop: the answer is an error the extension shows, and nothing is written there.
  TempDir group;
  Snapshot planted;
  planted.blockedSites = {"planted-by-another-user.example"};
  test::writeFileText(group / std::string(Snapshot::fileName), planted.encoded());
  // Opens the folder to writing by everyone, which is the condition under test. The snapshot file
  // is already in place by then, so it is there to be read when the requests run.
  fs::permissions(group.path(), fs::perms::all);
  // "junk" is no JSON and would otherwise get "bad request". Getting the folder's answer instead
  // shows that the folder is checked before the message is read.
  for (const std::string_view message : {R"({"type":"status"})", R"({"type":"continue","site":"gmgn.ai"})", "junk"})
    EXPECT_EQ(handled(message, Snapshot::read(group.path()), group.path()), NativeRequests::unsafeGroup) << message;
  // Not even the empty inbox folder may appear, so the refusal has to come before any step that
  // creates it.
  EXPECT_FALSE(fs::exists(group / "inbox"));
  EXPECT_FALSE(noticed(group.path()));
}

TEST(NativeRequests, PulseNeedsExamineAFolderAndObjects) {
  TempDir group;
  Snapshot examining = readSnapshot();
  examining.examine = true;
  Snapshot notExamining = examining;
  notExamining.examine = false;
  Snapshot unset = examining;
  // Examine has three states: on, off and absent. Absent counts as off, and this third snapshot
  // covers it separately from the explicit false.
  unset.examine.reset();
  const Json one = Json::array({pulseItem(kNow, "tabSwitch")});

  struct Case {
    const char* name;
    Json message;
    std::optional<Snapshot> snapshot;
    bool withGroup;
    bool ok;
  };
  // Each refused row breaks one condition and keeps the others met. Two kinds of bad item are
  // treated differently: an item that is no object refuses the whole list, while an object that
  // breaks a limit or has an unusable kind is dropped and the answer stays ok.
  const Case cases[] = {
      {"no snapshot", {{"type", "pulse"}, {"pulses", one}}, std::nullopt, true, false},
      {"examine off", {{"type", "pulse"}, {"pulses", one}}, notExamining, true, false},
      {"examine absent", {{"type", "pulse"}, {"pulses", one}}, unset, true, false},
      {"no group folder", {{"type", "pulse"}, {"pulses", one}}, examining, false, false},
      {"no pulses", {{"type", "pulse"}}, examining, true, false},
      {"pulses an object", {{"type", "pulse"}, {"pulses", Json::object()}}, examining, true, false},
      {"an item that is a number", {{"type", "pulse"}, {"pulses", Json::array({pulseItem(kNow, "tabSwitch"), 5})}},
       examining, true, false},
      {"empty list", {{"type", "pulse"}, {"pulses", Json::array()}}, examining, true, true},
      {"only dropped items", {{"type", "pulse"}, {"pulses", Json::array({pulseItem(kNow, "look")})}}, examining, true,
       true},
  };
  for (const Case& c : cases) {
    FakeReview review;
    const auto folder = c.withGroup ? std::optional<fs::path>(group.path()) : std::nullopt;
    EXPECT_EQ(answerOf(c.message, c.snapshot, folder, review), Json({{"ok", c.ok}})) << c.name;
    // This holds for the rows answered with ok as well: a list that is empty, or empty after
    // dropping, makes no event. The same folder serves all rows, so one stray event would show up
    // at the row that caused it.
    EXPECT_TRUE(InboxEvent::drain(group.path()).empty()) << c.name << ": nothing posted";
  }
}

TEST(NativeRequests, OnePulseKeepsItsTimeAndValueWithinTheLimits) {
  struct Case {
    const char* name;
    Json item;
    std::optional<Pulse> pulse;
  };
  // The time window runs from 600 s behind to 60 s ahead, both ends included. A timeframe's value
  // must be above 0 and at most 2'592'000, which is 30 times 86'400 seconds. A tab switch counts
  // as 1 whatever value it carries. A time given in seconds is read as milliseconds: 1731945600
  // becomes 1731945.6 s, weeks after the start of 1970 and far outside the window.
  const Case cases[] = {
      {"tab switch now", pulseItem(kNow, "tabSwitch"), Pulse{kNow, Pulse::Kind::tabSwitch, 1, std::nullopt}},
      {"tab switch ignores its value", pulseItem(kNow - 5, "tabSwitch", 9),
       Pulse{kNow - 5, Pulse::Kind::tabSwitch, 1, std::nullopt}},
      {"60 s ahead", pulseItem(kNow + 60, "tabSwitch"), Pulse{kNow + 60, Pulse::Kind::tabSwitch, 1, std::nullopt}},
      {"61 s ahead", pulseItem(kNow + 61, "tabSwitch"), std::nullopt},
      {"600 s behind", pulseItem(kNow - 600, "tabSwitch"), Pulse{kNow - 600, Pulse::Kind::tabSwitch, 1, std::nullopt}},
      {"601 s behind", pulseItem(kNow - 601, "tabSwitch"), std::nullopt},
      {"timeframe of 30 days", pulseItem(kNow, "timeframe", 2'592'000),
       Pulse{kNow, Pulse::Kind::timeframe, 2'592'000, std::nullopt}},
      {"timeframe above 30 days", pulseItem(kNow, "timeframe", 2'592'001), std::nullopt},
      {"timeframe of 0", pulseItem(kNow, "timeframe", 0), std::nullopt},
      {"timeframe below 0", pulseItem(kNow, "timeframe", -60), std::nullopt},
      {"timeframe without value", pulseItem(kNow, "timeframe"), std::nullopt},
      {"timeframe value as text", Json{{"at", kNow * 1000}, {"kind", "timeframe"}, {"value", "60"}}, std::nullopt},
      {"a fraction of a second", pulseItem(kNow + 0.5, "timeframe", 1.5),
       Pulse{kNow + 0.5, Pulse::Kind::timeframe, 1.5, std::nullopt}},
      {"other kind", pulseItem(kNow, "look", 1), std::nullopt},
      {"kind in another case", pulseItem(kNow, "TabSwitch"), std::nullopt},
      {"no kind", Json{{"at", kNow * 1000}}, std::nullopt},
      {"time as text", Json{{"at", "1731945600000"}, {"kind", "tabSwitch"}}, std::nullopt},
      {"time in seconds", Json{{"at", kNow}, {"kind", "tabSwitch"}}, std::nullopt},
      {"not an object", Json(3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeRequests::pulse(c.item, kNow), c.pulse) << c.name;
}

TEST(NativeRequests, PulsesPostTheFirst200AsOneEventAtTheLatestOfThem) {
  TempDir group;
  Snapshot snapshot = readSnapshot();
  snapshot.examine = true;
  // 250 valid items, the latest one far down the list and the latest kept one at index 150.
  Json items = Json::array();
  // Item i lies at kNow - 500 + i, so times rise with the index and the position of a pulse can be
  // read from its time. The last item is at kNow - 251, inside the window.
  for (int i = 0; i < 250; ++i) items.push_back(pulseItem(kNow - 500 + i, "tabSwitch"));
  items[150] = pulseItem(kNow + 30, "timeframe", 900);
  // The latest valid pulse of the message, but beyond the first 200. It must affect neither the
  // list nor the time of the event.
  items[240] = pulseItem(kNow + 59, "tabSwitch");
  items[3] = pulseItem(kNow - 700, "tabSwitch");  // dropped: too old

  FakeReview review;
  EXPECT_EQ(answerOf({{"type", "pulse"}, {"pulses", items}}, snapshot, group.path(), review), Json({{"ok", true}}));
  const auto events = InboxEvent::drain(group.path());
  ASSERT_EQ(events.size(), 1u);
  const auto& pulses = std::get<InboxEvent::Pulses>(events[0].kind).pulses;
  // The cut comes before the check of the items. Were invalid items dropped first, 200 valid ones
  // would remain after the cut.
  ASSERT_EQ(pulses.size(), 199u) << "the first 200 read, one of them dropped";
  EXPECT_EQ(pulses[0].at, kNow - 500);
  // Item 3 is gone, so place 3 holds item 4, at -500 + 4 = -496. In the same way item 150 is found
  // at place 149 below.
  EXPECT_EQ(pulses[3].at, kNow - 496) << "the dropped item leaves no gap";
  EXPECT_EQ(pulses[149], (Pulse{kNow + 30, Pulse::Kind::timeframe, 900, std::nullopt}));
  // Item 199 is the last one read, which fixes the far end of the cut at 200.
  EXPECT_EQ(pulses.back().at, kNow - 500 + 199);
  EXPECT_EQ(events[0].at, kNow + 30) << "the latest of the posted pulses, not now";
  EXPECT_TRUE(noticed(group.path()));
}

TEST(NativeRequests, SiteOriginsTakeHostsAndLabelsWithinTheirLimits) {
  // 96 letters and ".com" make exactly 100 characters, the longest host accepted. One letter more
  // is refused, not shortened, since a shortened host would name another site.
  const std::string host100 = std::string(96, 'a') + ".com";
  struct Case {
    const char* name;
    Json value;
    std::optional<Origin> origin;
  };
  // Host and label fail differently. A host that does not fit its rules refuses the whole origin,
  // while a label that is blank or not a text is left out and the host is kept.
  const Case cases[] = {
      {"host and label", {{"host", "x.com"}, {"label", "Alpha calls"}}, Origin(Origin::Kind::site, "x.com", "Alpha calls")},
      {"host lower-cased, label trimmed", {{"host", "News.Example-Site.COM"}, {"label", " \n\tHot token\r\n "}},
       Origin(Origin::Kind::site, "news.example-site.com", "Hot token")},
      {"letters of other scripts", {{"host", "\u00FCber.\u0431\u043B\u043E\u0433.\u0440\u0444"}},
       Origin(Origin::Kind::site, "\u00FCber.\u0431\u043B\u043E\u0433.\u0440\u0444")},
      {"host of 100 characters", {{"host", host100}}, Origin(Origin::Kind::site, host100)},
      {"host of 101 characters", {{"host", "a" + host100}}, std::nullopt},
      {"empty host", {{"host", ""}}, std::nullopt},
      {"no host", {{"label", "x"}}, std::nullopt},
      {"host a number", {{"host", 7}}, std::nullopt},
      {"a full URL", {{"host", "https://x.com/a"}}, std::nullopt},
      {"host with a port", {{"host", "x.com:443"}}, std::nullopt},
      {"host with a path", {{"host", "x.com/status"}}, std::nullopt},
      {"host with a blank", {{"host", "x .com"}}, std::nullopt},
      {"host with an underscore", {{"host", "my_site.com"}}, std::nullopt},
      {"host with a markup character", {{"host", "<b>x.com"}}, std::nullopt},
      {"blank label", {{"host", "x.com"}, {"label", " \n "}}, Origin(Origin::Kind::site, "x.com")},
      {"label not a text", {{"host", "x.com"}, {"label", 12}}, Origin(Origin::Kind::site, "x.com")},
      {"not an object", Json::array({"x.com"}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NativeRequests::siteOrigin(c.value), c.origin) << c.name;

  // A label is page text: kept as data, formats and markup included, and cut to 80 characters
  // counted as the user sees them.
  const std::string eAcute = "e\u0301";
  std::string long200;
  for (int i = 0; i < 200; ++i) long200 += eAcute;
  // The two blanks in front are trimmed before the cut. Cut first, the label would come out with
  // 78 letters.
  const auto cut = NativeRequests::siteOrigin(Json{{"host", "x.com"}, {"label", "  " + long200}});
  ASSERT_TRUE(cut && cut->label);
  std::string first80;
  for (int i = 0; i < 80; ++i) first80 += eAcute;
  EXPECT_EQ(*cut->label, first80);
  const auto odd = NativeRequests::siteOrigin(Json{{"host", "x.com"}, {"label", "%@ %lld <script>"}});
  ASSERT_TRUE(odd && odd->label);
  EXPECT_EQ(*odd->label, "%@ %lld <script>");
}

TEST(NativeRequests, SeenListsKeepTheFirst50ValidItemsAndTheLaterOfEachAsset) {
  auto item = [](std::string asset, std::string host, std::optional<std::string> label = std::nullopt) {
    Json out{{"asset", std::move(asset)}, {"host", std::move(host)}};
    if (label) out["label"] = *label;
    return out;
  };
  Json list = Json::array({
      item("solana:A", "x.com", "first"),
      item("solana:B", "https://x.com/b"),  // a URL in place of a host: skipped
      item("solana:C", "t.me:443"),         // skipped
      item(std::string(121, 'k'), "x.com"), // asset key too long: skipped
      item(std::string(120, 'k'), "reddit.com"),
      Json{{"asset", 5}, {"host", "x.com"}},
      "solana:D",
      item("solana:A", "t.me", "second"),
  });
  auto origins = NativeRequests::seenOrigins(list);
  // Eight items leave two origins. A bad item is skipped on its own here, even one that is no
  // object, unlike a pulse list, which is refused as a whole. The asset key may have 120
  // characters but not 121.
  EXPECT_EQ(origins.size(), 2u);
  EXPECT_EQ(origins.at("solana:A"), Origin(Origin::Kind::site, "t.me", "second")) << "the later item wins";
  EXPECT_EQ(origins.at(std::string(120, 'k')), Origin(Origin::Kind::site, "reddit.com"));

  Json many = Json::array();
  // Sixty valid items with different keys, numbered from 0, so the first 50 end at number 49.
  for (int i = 0; i < 60; ++i) many.push_back(item("base:0x" + std::to_string(i), "x.com"));
  origins = NativeRequests::seenOrigins(many);
  EXPECT_EQ(origins.size(), 50u);
  EXPECT_TRUE(origins.contains("base:0x49"));
  EXPECT_FALSE(origins.contains("base:0x50"));

  // A single item that is not wrapped in a list yields nothing, and so does a JSON null.
  EXPECT_TRUE(NativeRequests::seenOrigins(Json::object({{"asset", "solana:A"}, {"host", "x.com"}})).empty());
  EXPECT_TRUE(NativeRequests::seenOrigins(Json()).empty());
}

TEST(NativeRequests, ReferrersNameTheSiteThatSentTheTrader) {
  struct Case {
    const char* referrer;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"reddit.com", "reddit.com"},
      {"www.Reddit.com", "reddit.com"},
      {"www.www.reddit.com", "www.reddit.com"},
      {"t.co", "x.com"},
      {"T.CO", "x.com"},
      {"www.t.co", "t.co"},
      {"x.com", "x.com"},
      {"gmgn.ai", std::nullopt},
      {"www.gmgn.ai", std::nullopt},
      {"neo.bullx.io", std::nullopt},
      {"notgmgn.ai", "notgmgn.ai"},
      {"google.com", std::nullopt},
      {"www.google.com", std::nullopt},
      {"news.google.com", std::nullopt},
      {"duckduckgo.com", std::nullopt},
      {"bing.com", std::nullopt},
      {"", std::nullopt},
      {"https://reddit.com/r/x", std::nullopt},
      {"reddit .com", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto origin = NativeRequests::referrerOrigin(Json(c.referrer));
    const auto expected = c.host ? std::optional<Origin>(Origin(Origin::Kind::site, *c.host)) : std::nullopt;
    EXPECT_EQ(origin, expected) << c.referrer;
  }
  EXPECT_EQ(NativeRequests::referrerOrigin(Json{{"host", "reddit.com"}}), std::nullopt) << "not a text";
  // The rows above cover google.com, duckduckgo.com and bing.com. This count fails when the list
  // changes, a reminder to change the rows with it.
  EXPECT_EQ(NativeRequests::searchHosts().size(), 3u);
}

TEST(NativeRequests, TheStateFileWinsOverTheSnapshotsReadingsForTheRequest) {
  TempDir group;
  const Fact drift = Fact::plain(Fact::Case::stateDrift);
  const Fact switches = Fact::plain(Fact::Case::stateSwitchRate);
  Snapshot snapshot = readSnapshot();
  // Both facts are in the snapshot, and the state file written later holds just one of them. That
  // separates merging fact by fact from replacing the readings as a whole.
  snapshot.readings = FactReadings::at(kNow - 120, {{drift, 1.0}, {switches, 4.0}});
  const Json check{{"type", "check"}, {"url", "https://pump.fun/coin/" + std::string(kMint)}};

  // No state file: the snapshot's readings.
  FakeReview review;
  EXPECT_EQ(answerOf(check, snapshot, group.path(), review)["ok"], true);
  ASSERT_TRUE(review.readingsSeen);
  EXPECT_EQ(*review.readingsSeen, *snapshot.readings);

  // The state file's fact replaces the snapshot's; the others stay.
  Seismograph::writeState(FactReadings::at(kNow - 10, {{drift, 3.5}}), group.path());
  // Cleared so that the readings recorded by the previous request cannot satisfy the checks on
  // this one.
  review = FakeReview{};
  answerOf(check, snapshot, group.path(), review);
  ASSERT_TRUE(review.readingsSeen);
  EXPECT_EQ(review.readingsSeen->values.at(drift), 3.5);
  // The time moves together with the value. The old time on the new value would make the reading
  // look 110 seconds older than it is.
  EXPECT_EQ(review.readingsSeen->times.at(drift), kNow - 10);
  EXPECT_EQ(review.readingsSeen->values.at(switches), 4.0);

  // Without readings in the snapshot, the file's alone; a file that does not decode is ignored.
  snapshot.readings.reset();
  review = FakeReview{};
  answerOf(check, snapshot, group.path(), review);
  ASSERT_TRUE(review.readingsSeen);
  // The state file from the step above is still in the folder, and drift is the one fact in it.
  EXPECT_EQ(review.readingsSeen->values.size(), 1u);
  test::writeFileText(group / std::string(Seismograph::stateFile), "{not json");
  review = FakeReview{};
  EXPECT_EQ(answerOf(check, snapshot, group.path(), review)["ok"], true);
  // With no readings in the snapshot and none that decode in the file, the request runs without
  // any, and the check is still answered with ok.
  EXPECT_FALSE(review.readingsSeen);
  EXPECT_EQ(FactReadingsScope::current(), nullptr) << "the binding ends with the request";
}

TEST(NativeRequests, RepliesAreCompactWithSortedKeys) {
  // The keys are given out of order and one value contains a slash. The reply must sort the keys
  // and leave the slash without a backslash.
  EXPECT_EQ(NativeRequests::reply(Json{{"tone", "ok"}, {"badge", "a/b"}, {"lines", Json::array({"x"})}, {"ok", true}}),
            R"({"badge":"a/b","lines":["x"],"ok":true,"tone":"ok"})");
  // JSON has no way to write NaN, and the library's own dump would print null. The reply leaves
  // the key out instead.
  EXPECT_EQ(NativeRequests::reply(Json{{"until", std::numeric_limits<double>::quiet_NaN()}}), "{}");
  // The shortest refusal, {"ok":false}, is 12 characters long, so one added blank or line end
  // would fail here.
  EXPECT_EQ(NativeRequests::reply(Json{{"ok", false}}).size(), 12u);
}

}  // namespace native_requests_tests
}  // namespace
}  // namespace qx
