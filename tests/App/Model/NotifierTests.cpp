#include <gtest/gtest.h>

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/NotificationBus.h"
#include "Model/BuildInfo.h"
#include "Model/Notifier.h"
#include "support/Fakes.h"
#include "support/PrivateSession.h"


namespace qx::app {
namespace {
namespace notifier_tests {

/// A notification service on a fake bus: it answers every Notify at once with the next id
/// (or the replaced one) from its unique name, and the test plays its signals.
struct FakeService {
  std::vector<DesktopNotification> sent;
  bool takesReplies = true;
  bool running = true;
  QString owner = QStringLiteral(":1.7");
  quint32 nextID = 1;
  /// Whether a replacement keeps the id it replaces (most services) or gets a new one.
  bool keepsReplacedIDs = true;
  NotificationBus::Listener listener;
  /// Answers kept back until the test lets them go, as a busy bus hands them over late.
  bool answersLater = false;
  std::vector<std::function<void()>> late;
};

class FakeBus : public NotificationBus {
 public:
  explicit FakeBus(std::shared_ptr<FakeService> service) : service_(std::move(service)) {}
  bool takesReplies() const override { return service_->takesReplies; }
  void notify(const DesktopNotification& notification, Answer answer) override {
    if (!service_->running) return answer(std::nullopt, QString());
    service_->sent.push_back(notification);
    const bool keep = notification.replacesID != 0 && service_->keepsReplacedIDs;
    const quint32 id = keep ? notification.replacesID : service_->nextID++;
    if (service_->answersLater)
      service_->late.push_back([answer = std::move(answer), id, owner = service_->owner] { answer(id, owner); });
    else
      answer(id, service_->owner);
  }
  void listen(Listener listener) override { service_->listener = std::move(listener); }

 private:
  std::shared_ptr<FakeService> service_;
};

std::vector<std::string> keys(const DesktopNotification& note) {
  std::vector<std::string> out;
  for (qsizetype i = 0; i < note.actions.size(); i += 2) out.push_back(note.actions[i].toStdString());
  return out;
}

std::vector<std::string> titles(const DesktopNotification& note) {
  std::vector<std::string> out;
  for (qsizetype i = 1; i < note.actions.size(); i += 2) out.push_back(note.actions[i].toStdString());
  return out;
}

std::optional<std::string> hint(const DesktopNotification& note, const char* name) {
  if (!note.hints.contains(QString::fromLatin1(name))) return std::nullopt;
  return note.hints.value(QString::fromLatin1(name)).toString().toStdString();
}

Alert withoutActions(Alert alert) {
  alert.actions = false;
  return alert;
}

Alert withLevel(Alert alert, Alert::Level level) {
  alert.level = level;
  return alert;
}

class NotifierTests : public ::testing::Test {
 protected:
  using Kind = NotificationSignal::Kind;

  std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
  Notifier notifier{std::make_unique<FakeBus>(service)};
  std::vector<std::pair<std::string, std::string>> openedCalls;
  std::vector<NotificationCommand> commands;

  void SetUp() override {
    notifier.opened = [this](const std::string& id, const std::string& title) { openedCalls.emplace_back(id, title); };
    notifier.command = [this](const NotificationCommand& command) { commands.push_back(command); };
  }

  /// Posts `alert` and returns the service's id of its notification.
  quint32 post(const Alert& alert, const std::vector<std::string>& tags = {}) {
    notifier.post(alert, tags);
    return service->nextID - 1;
  }

  void signal(Kind kind, quint32 id, const char* text = "", std::optional<QString> sender = std::nullopt) {
    service->listener(NotificationSignal{kind, sender.value_or(service->owner), id, QString::fromUtf8(text)});
  }

  /// Whether anything reached the callbacks since the last look.
  bool answered() {
    const bool any = !openedCalls.empty() || !commands.empty();
    openedCalls.clear();
    commands.clear();
    return any;
  }
};

TEST_F(NotifierTests, TradeNotificationsOfferOneButtonPerGivenTagThenTheTypedReply) {
  const Alert closed{"closed|t1", Alert::Kind::closed, "Closed PEPE", "Tag it", "t1"};
  struct Case {
    std::vector<std::string> tags;
    bool takesReplies;
    std::vector<std::string> keys;
    std::vector<std::string> titles;
  };
  const std::vector<Case> cases{
      {{}, true, {"default", "inline-reply"}, {"Open", "Add Tags"}},
      {{"fomo", "chase", "late"},
       true,
       {"default", "tag.0", "tag.1", "tag.2", "inline-reply"},
       {"Open", "fomo", "chase", "late", "Add Tags"}},
      // A service that cannot take typed text gets no text field.
      {{"fomo"}, false, {"default", "tag.0"}, {"Open", "fomo"}},
  };
  // The registered top tags are remembered but the buttons stand for the post's own tags.
  notifier.registerCategories({"other", "tags"});
  EXPECT_EQ(notifier.registered(), (std::vector<std::string>{"other", "tags"}));
  for (const auto& c : cases) {
    service->takesReplies = c.takesReplies;
    notifier.post(closed, c.tags);
    const auto& note = service->sent.back();
    EXPECT_EQ(keys(note), c.keys) << c.tags.size() << " tags";
    EXPECT_EQ(titles(note), c.titles) << c.tags.size() << " tags";
    EXPECT_EQ(hint(note, "x-kde-reply-placeholder-text"),
              c.takesReplies ? std::optional<std::string>("Comma-separated tags") : std::nullopt);
  }
  ASSERT_EQ(notifier.posted().size(), 1U);
  EXPECT_EQ(notifier.posted()[0].tags, std::vector<std::string>{"fomo"});
}

TEST_F(NotifierTests, EachKindMapsToItsUrgencySoundThreadRelevanceAndActions) {
  struct Case {
    Alert alert;
    int urgency;
    bool silent;
    std::string thread;
    double relevance;
    std::optional<std::string> category;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases{
      {{"c", Alert::Kind::closed, "Closed", "", "t1"}, 0, true, "trades", 0.2, "trade", {"default", "inline-reply"}},
      {{"s", Alert::Kind::stop, "Stop", "Until 15:00"}, 1, false, "day", 1.0, std::nullopt, {"default"}},
      {{"d", Alert::Kind::during, "During a wait", ""}, 1, false, "day", 1.0, "day", {"default", "stop"}},
      {{"a", Alert::Kind::act, "Act", "", "t2"}, 1, false, "rules", 0.6, "position", {"default", "inline-reply"}},
      {{"w", Alert::Kind::week, "Your week", ""}, 0, true, "week", 0.2, "week", {"default", "review"}},
      {{"r", Alert::Kind::read, "Report ready", ""}, 1, false, "read", 0.6, std::nullopt, {"default"}},
      {withLevel({"p", Alert::Kind::broke, "Broke", ""}, Alert::Level::passive), 0, true, "rules", 0.2, std::nullopt,
       {"default"}},
      // The day's thread matters most, however quietly it is told.
      {withLevel({"q", Alert::Kind::wait, "Wait", ""}, Alert::Level::passive), 0, true, "day", 1.0, std::nullopt,
       {"default"}},
      {withoutActions({"n", Alert::Kind::during, "During", ""}), 1, false, "day", 1.0, std::nullopt, {"default"}},
  };
  for (const auto& c : cases) {
    notifier.post(c.alert, {});
    const auto& note = service->sent.back();
    const auto id = c.alert.id;
    EXPECT_EQ(note.appName.toStdString(), "Vornacle") << id;
    // The service finds the name and the icon through the desktop entry, whose name (and the
    // installed icon's) is the application's identifier.
    EXPECT_EQ(hint(note, "desktop-entry"), std::string(appIdentifier())) << id;
    EXPECT_EQ(note.icon.toStdString(), std::string(appIdentifier())) << id;
    EXPECT_EQ(note.summary.toStdString(), c.alert.title) << id;
    EXPECT_EQ(note.body.toStdString(), c.alert.body) << id;
    EXPECT_EQ(note.replacesID, 0U) << id;
    const auto urgency = note.hints.value(QStringLiteral("urgency"));
    EXPECT_EQ(urgency.metaType(), QMetaType::fromType<uchar>()) << id << ": the service takes a byte";
    EXPECT_EQ(urgency.toInt(), c.urgency) << id;
    EXPECT_EQ(note.hints.value(QStringLiteral("suppress-sound")).toBool(), c.silent) << id;
    // An active alert asks for the desktop's usual sound; a passive one for none.
    EXPECT_EQ(hint(note, "sound-name"), c.silent ? std::nullopt : std::optional<std::string>("message-new-instant"))
        << id;
    EXPECT_EQ(hint(note, "x-quarvenix-thread"), c.thread) << id;
    const auto relevance = note.hints.value(QStringLiteral("x-quarvenix-relevance"));
    EXPECT_EQ(relevance.metaType(), QMetaType::fromType<double>()) << id;
    EXPECT_DOUBLE_EQ(relevance.toDouble(), c.relevance) << id;
    EXPECT_EQ(hint(note, "x-quarvenix-category"), c.category) << id;
    EXPECT_EQ(keys(note), c.keys) << id;
  }
  const auto& note = service->sent[3];
  EXPECT_EQ(hint(note, "x-kde-reply-placeholder-text"), "Why you're keeping this position");
  EXPECT_EQ(titles(note).back(), "Write a Note");
}

TEST_F(NotifierTests, ResponsesBecomeCommands) {
  using Command = NotificationCommand;
  const auto trade = post({"closed|t1", Alert::Kind::closed, "Closed PEPE", "", "t1"}, {"fomo", "chase", "late"});
  const auto untagged = post({"closed|t2", Alert::Kind::closed, "Closed WIF", "", "t2"}, {});
  const auto tripless = post({"closed|x", Alert::Kind::closed, "Closed", ""}, {"fomo"});
  const auto position = post({"act|t3", Alert::Kind::act, "Decide on BONK", "", "t3"}, {});
  const auto day = post({"during|1", Alert::Kind::during, "During a wait", ""}, {});
  const auto week = post({"week|1", Alert::Kind::week, "Your week", ""}, {});
  struct Case {
    const char* name;
    Kind kind;
    quint32 id;
    const char* text;
    Command::Case expected;
  };
  const std::vector<Case> cases{
      {"stop", Kind::actionInvoked, day, "stop", Command::StopForToday{}},
      {"review", Kind::actionInvoked, week, "review", Command::StartReview{}},
      {"tag button", Kind::actionInvoked, trade, "tag.1", Command::Tag{"t1", {"chase"}}},
      {"tag out of range", Kind::actionInvoked, trade, "tag.3", Command::None{}},
      {"tag never offered", Kind::actionInvoked, untagged, "tag.0", Command::None{}},
      {"tag without a trip", Kind::actionInvoked, tripless, "tag.0", Command::None{}},
      {"typed tags", Kind::replied, trade, " fomo , ,late\n", Command::Tag{"t1", {"fomo", "late"}}},
      {"typed tags without a trip", Kind::replied, tripless, "fomo", Command::None{}},
      {"note", Kind::replied, position, "  still in the plan \n", Command::Note{"t3", "still in the plan"}},
      {"blank note", Kind::replied, position, " \n ", Command::None{}},
      {"reply where none was offered", Kind::replied, week, "hello", Command::None{}},
      {"an unknown key", Kind::actionInvoked, day, "inline-reply", Command::None{}},
  };
  for (const auto& c : cases) {
    signal(c.kind, c.id, c.text);
    ASSERT_EQ(commands.size(), 1U) << c.name;
    EXPECT_EQ(commands[0], Command{c.expected}) << c.name;
    EXPECT_TRUE(openedCalls.empty()) << c.name;
    commands.clear();
  }

  // A click on the notification itself opens what the alert is about, and only that.
  signal(Kind::actionInvoked, position, "default");
  EXPECT_EQ(openedCalls, (std::vector<std::pair<std::string, std::string>>{{"act|t3", "Decide on BONK"}}));
  EXPECT_TRUE(commands.empty());
}

TEST_F(NotifierTests, OnlyTheServiceThatTookANotificationAnswersItWhileItIsShown) {
  const auto id = post({"during|1", Alert::Kind::during, "During a wait", ""});

  // Another program on the bus (or one that took the service's name later) cannot act.
  signal(Kind::actionInvoked, id, "stop", QStringLiteral(":1.99"));
  signal(Kind::actionInvoked, id, "default", QStringLiteral(":1.99"));
  signal(Kind::closed, id, "", QStringLiteral(":1.99"));
  EXPECT_FALSE(answered()) << "a foreign sender";
  // An id this process never posted.
  signal(Kind::actionInvoked, id + 41, "stop");
  EXPECT_FALSE(answered()) << "an unknown id";
  // The foreign close above closed nothing: the owner still answers.
  signal(Kind::actionInvoked, id, "stop");
  EXPECT_TRUE(answered());

  signal(Kind::closed, id);
  signal(Kind::actionInvoked, id, "stop");
  signal(Kind::replied, id, "fomo");
  EXPECT_FALSE(answered()) << "a closed id";

  // A new service on the name answers only what it took itself.
  const auto before = post({"during|2", Alert::Kind::during, "During a wait", ""});
  service->owner = QStringLiteral(":1.8");
  const auto after = post({"during|3", Alert::Kind::during, "During a wait", ""});
  signal(Kind::actionInvoked, before, "stop");
  EXPECT_FALSE(answered()) << "the earlier service's notification";
  signal(Kind::actionInvoked, after, "stop");
  EXPECT_TRUE(answered());
}

TEST_F(NotifierTests, AClickThatArrivesBeforeTheAnswerToItsPostIsActedOnOnceTheAnswerComes) {
  service->answersLater = true;
  notifier.post({"stop|e1", Alert::Kind::stop, "ETH: decision necessary", "", std::string("trip-1")});
  notifier.post({"stop|e2", Alert::Kind::stop, "SOL: decision necessary", "", std::string("trip-2")});
  const quint32 first = 1, second = 2;
  // The service shows both and the trader clicks the first at once; its signals reach us
  // before either answer does. A foreign sender's click and one for an id never given are
  // kept too, but must come to nothing.
  signal(Kind::actionInvoked, first, "default");
  signal(Kind::actionInvoked, second, "default", QStringLiteral(":1.99"));
  signal(Kind::actionInvoked, 77, "default");
  EXPECT_FALSE(answered()) << "nothing is known before the answers";

  ASSERT_EQ(service->late.size(), 2U);
  service->late[0]();
  ASSERT_EQ(openedCalls.size(), 1U);
  EXPECT_EQ(openedCalls[0].first, "stop|e1");
  openedCalls.clear();
  service->late[1]();
  EXPECT_FALSE(answered()) << "the foreign click on the second and the unknown id";

  // With every post answered nothing is kept: a later click on an unknown id stays unknown,
  // and the first notification answers as usual.
  signal(Kind::actionInvoked, 77, "default");
  EXPECT_FALSE(answered());
  signal(Kind::actionInvoked, first, "default");
  EXPECT_TRUE(answered());
}

TEST_F(NotifierTests, APostWithTheSameAlertIDReplacesTheNotificationOnScreen) {
  const Alert first{"stop|r1", Alert::Kind::stop, "Stop", "Until 15:00"};
  const auto id = post(first);
  Alert again = first;
  again.body = "Until 16:00";
  notifier.post(again);
  ASSERT_EQ(service->sent.size(), 2U);
  EXPECT_EQ(service->sent[1].replacesID, id);
  EXPECT_EQ(service->sent[1].body.toStdString(), "Until 16:00");
  ASSERT_EQ(notifier.posted().size(), 1U);
  EXPECT_EQ(notifier.posted()[0].alert.body, "Until 16:00");
  notifier.post({"other", Alert::Kind::stop, "Stop", ""});
  EXPECT_EQ(service->sent[2].replacesID, 0U);

  // Once closed there is nothing to replace.
  signal(Kind::closed, id);
  notifier.post(first);
  EXPECT_EQ(service->sent[3].replacesID, 0U);
}

TEST_F(NotifierTests, AReplacementUnderANewIDRetiresTheOldOne) {
  // Services may answer a replacement with a fresh id.
  service->keepsReplacedIDs = false;
  const Alert alert{"during|1", Alert::Kind::during, "During a wait", ""};
  const auto old = post(alert);
  const auto fresh = post(alert);
  ASSERT_EQ(service->sent.size(), 2U);
  EXPECT_EQ(service->sent[1].replacesID, old);
  ASSERT_NE(fresh, old);
  signal(Kind::actionInvoked, old, "stop");
  EXPECT_FALSE(answered()) << "the replaced notification";
  signal(Kind::actionInvoked, fresh, "stop");
  EXPECT_TRUE(answered());
}

TEST_F(NotifierTests, WithoutAServicePostsAreOnlyKept) {
  service->running = false;
  notifier.post({"closed|t1", Alert::Kind::closed, "Closed", "", "t1"}, {"fomo"});
  EXPECT_TRUE(service->sent.empty());
  ASSERT_EQ(notifier.posted().size(), 1U);
  signal(Kind::actionInvoked, 1, "tag.0");
  signal(Kind::actionInvoked, 0, "tag.0");
  EXPECT_FALSE(answered());
}

}  // namespace notifier_tests
}  // namespace
}  // namespace qx::app

// The same over a real session bus: a stand-in notification service on a connection of its
// own, and a third connection that sends the same signals without having taken anything. The
// test runs itself again inside a private D-Bus session, so it never takes the desktop's own
// notification service's name; machines without dbus-run-session skip it.

namespace qx::app {
namespace {
namespace notifier_bus_tests {

class StandInService : public QDBusVirtualObject {
 public:
  explicit StandInService(QDBusConnection connection) : connection_(std::move(connection)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
    if (message.member() == QLatin1String("GetCapabilities")) {
      connection_.send(message.createReply(QVariant(QStringList{"body", "actions", "inline-reply"})));
      return true;
    }
    if (message.member() == QLatin1String("Notify")) {
      summaries.push_back(message.arguments().value(3).toString());
      connection_.send(message.createReply(QVariant::fromValue<quint32>(++lastID)));
      return true;
    }
    return false;
  }
  std::vector<QString> summaries;
  quint32 lastID = 40;

 private:
  QDBusConnection connection_;
};

void emitFrom(QDBusConnection& connection, const char* member, const QVariantList& arguments) {
  auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.Notifications"), QString::fromLatin1(member));
  signal.setArguments(arguments);
  connection.send(signal);
}

constexpr const char* kChildFlag = "QX_NOTIFIER_BUS_CHILD";

TEST(NotifierBusTests, OnlyTheServiceOnTheSessionBusThatTookANotificationAnswersIt) {
  if (std::getenv(kChildFlag) == nullptr) {
    const auto child = ::qx::test::inPrivateSession(
        "NotifierBusTests.OnlyTheServiceOnTheSessionBusThatTookANotificationAnswersIt", "", {{kChildFlag, "1"}});
    if (!child.started || child.noBus()) GTEST_SKIP() << "no private D-Bus session can be started here";
    EXPECT_TRUE(child.passed()) << child.output;
    return;
  }
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  auto server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifier-tests-service"));
  auto intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifier-tests-intruder"));
  StandInService service(server);
  ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
  // The private session is this test's alone.
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

  auto bus = std::make_unique<SessionNotificationBus>();
  auto* session = bus.get();
  Notifier notifier(std::move(bus));
  std::vector<NotificationCommand> commands;
  notifier.command = [&](const NotificationCommand& command) { commands.push_back(command); };
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->takesReplies(); }, 5000));

  notifier.post({"closed|t1", Alert::Kind::closed, "Closed PEPE", "", "t1"}, {"fomo"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !service.summaries.empty(); }, 5000));
  const auto id = service.lastID;
  QTest::qWait(100);  // the answer reaches the notifier

  emitFrom(intruder, "ActionInvoked", {QVariant::fromValue(id), QStringLiteral("tag.0")});
  emitFrom(intruder, "NotificationReplied", {QVariant::fromValue(id), QStringLiteral("forged")});
  QTest::qWait(200);
  EXPECT_TRUE(commands.empty()) << "signals from a connection that took nothing";

  emitFrom(server, "NotificationReplied", {QVariant::fromValue(id), QStringLiteral("fomo, late")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !commands.empty(); }, 5000));
  EXPECT_EQ(commands[0], (NotificationCommand{NotificationCommand::Tag{"t1", {"fomo", "late"}}}));

  server.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
  server.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

}  // namespace notifier_bus_tests
}  // namespace
}  // namespace qx::app
