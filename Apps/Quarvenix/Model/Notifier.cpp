#include "Model/Notifier.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "Foundation/L10n.h"
#include "Model/BuildInfo.h"
#include "Model/NotificationBus.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {
namespace notifier {

// The freedesktop action key of a click on the notification itself, and the key a service
// that takes typed replies expects for the one text-input action it offers.
constexpr auto clickKey = "default";
constexpr auto replyKey = "inline-reply";
// The service's own hints (urgency, sound, reply field), and ours: the thread the alert
// belongs to (alerts of one thread belong together), how much it matters beside the others
// of its thread, and its category of actions. Services that do not know a hint pass over it.
constexpr auto urgencyHint = "urgency";
constexpr auto suppressSoundHint = "suppress-sound";
constexpr auto soundNameHint = "sound-name";
// The desktop's usual sound for a message that has come in (freedesktop sound naming).
constexpr auto messageSound = "message-new-instant";
constexpr auto placeholderHint = "x-kde-reply-placeholder-text";
constexpr auto submitHint = "x-kde-reply-submit-button-text";
constexpr auto threadHint = "x-quarvenix-thread";
constexpr auto relevanceHint = "x-quarvenix-relevance";
constexpr auto categoryHint = "x-quarvenix-category";
// The desktop entry the notification belongs to, by its name without ".desktop": the service
// takes the application's name and icon from it.
constexpr auto desktopEntryHint = "desktop-entry";

void addAction(QStringList& actions, std::string_view key, const std::string& title) {
  actions << qtext(key) << qtext(title);
}

/// Offers a typed reply, when the service takes one: the action that opens the reply field,
/// the field's placeholder and the title of its button.
void offerReply(DesktopNotification& note, const std::string& title, const std::string& placeholder) {
  addAction(note.actions, replyKey, title);
  note.hints.insert(placeholderHint, qtext(placeholder));
  // "Add" (the button that adds the typed text)
  note.hints.insert(submitHint, qtext(L10n("Add")));
}

/// The notification of `alert`, with the buttons of its category: `tags` are the trade
/// category's tag buttons, in order.
DesktopNotification desktopNotification(const Alert& alert, const std::vector<std::string>& tags,
                                        const std::optional<std::string>& category, bool takesReplies) {
  DesktopNotification note;
  note.appName = QStringLiteral("Vornacle");
  // The installed icon is named after the application's identifier, as its desktop entry is.
  const QString entry = QString::fromUtf8(appIdentifier().data(), static_cast<qsizetype>(appIdentifier().size()));
  note.icon = entry;
  note.hints.insert(desktopEntryHint, entry);
  note.summary = qtext(alert.title);
  note.body = qtext(alert.body);
  const bool active = alert.level == Alert::Level::active;
  note.hints.insert(urgencyHint, QVariant::fromValue<uchar>(active ? 1 : 0));
  note.hints.insert(suppressSoundHint, !active);
  // Services play no sound of their own choosing for most notifications: an active alert
  // names the usual one.
  if (active) note.hints.insert(soundNameHint, QString::fromLatin1(messageSound));
  const std::string thread = alert.group();
  note.hints.insert(threadHint, qtext(thread));
  note.hints.insert(relevanceHint, thread == "day" ? 1.0 : active ? 0.6 : 0.2);
  if (category) note.hints.insert(categoryHint, qtext(*category));

  addAction(note.actions, clickKey, L10n("Open"));
  if (category == NotificationCommand::tradeCategory) {
    for (std::size_t i = 0; i < tags.size(); ++i)
      addAction(note.actions, std::string(NotificationCommand::tagAction) + std::to_string(i), tags[i]);
    if (takesReplies) offerReply(note, L10n("Add Tags"), L10n("Comma-separated tags"));
  } else if (category == NotificationCommand::dayCategory) {
    addAction(note.actions, NotificationCommand::stopAction, L10n("Stop for Today"));
  } else if (category == NotificationCommand::positionCategory) {
    if (takesReplies) offerReply(note, L10n("Write a Note"), L10n("Why you're keeping this position"));
  } else if (category == NotificationCommand::weekCategory) {
    addAction(note.actions, NotificationCommand::reviewAction, L10n("Start Review"));
  }
  return note;
}

/// The text-input action a typed reply to a notification of `category` answers.
std::optional<std::string> replyAction(const std::optional<std::string>& category) {
  if (category == NotificationCommand::tradeCategory) return std::string(NotificationCommand::typedAction);
  if (category == NotificationCommand::positionCategory) return std::string(NotificationCommand::noteAction);
  return std::nullopt;
}

/// The user information kept with a notification: the trip and the offered tags, only for
/// an alert about one trip.
nlohmann::json userInfo(const Alert& alert, const std::vector<std::string>& tags) {
  if (!alert.tripID) return nlohmann::json::object();
  return {{std::string(NotificationCommand::tripKey), *alert.tripID},
          {std::string(NotificationCommand::tagsKey), tags}};
}

}  // namespace notifier
}  // namespace

Notifier& Notifier::shared() {
  static Notifier notifier;
  return notifier;
}

Notifier::Notifier(std::unique_ptr<NotificationBus> bus) : bus_(std::move(bus)), busTried_(true) {
  if (bus_) bus_->listen([this](const NotificationSignal& signal) { receive(signal); });
}

Notifier::~Notifier() = default;

NotificationBus* Notifier::bus() {
  // The session bus needs the application object; without one nothing is shown.
  if (!busTried_ && QCoreApplication::instance()) {
    busTried_ = true;
    bus_ = std::make_unique<SessionNotificationBus>();
    bus_->listen([this](const NotificationSignal& signal) { receive(signal); });
  }
  return bus_.get();
}

void Notifier::registerCategories(const std::vector<std::string>& topTags) {
  if (registered_ == topTags) return;
  registered_ = topTags;
}

void Notifier::post(const Alert& alert, const std::vector<std::string>& tags) {
  std::erase_if(posted_, [&](const Posted& p) { return p.alert.id == alert.id; });
  posted_.push_back({alert, tags});

  auto* service = bus();
  if (!service) return;
  const auto category = NotificationCommand::category(alert);
  auto note = notifier::desktopNotification(alert, tags, category, service->takesReplies());
  if (const auto earlier = serverIDs_.find(alert.id); earlier != serverIDs_.end()) note.replacesID = earlier->second;
  Shown entry{alert.id, alert.title, {}, notifier::userInfo(alert, tags), notifier::replyAction(category)};
  ++awaiting_;
  service->notify(note, [this, entry = std::move(entry)](std::optional<quint32> id, const QString& owner) mutable {
    --awaiting_;
    if (id) {
      entry.owner = owner.toStdString();
      const quint32 taken = *id;
      shown(taken, std::move(entry));
      std::vector<NotificationSignal> play;
      std::erase_if(early_, [&](const NotificationSignal& signal) {
        if (signal.id != taken) return false;
        play.push_back(signal);
        return true;
      });
      for (const auto& signal : play) receive(signal);
    }
    // With every post answered, a kept signal names no notification of ours.
    if (awaiting_ <= 0) {
      awaiting_ = 0;
      early_.clear();
    }
  });
}

void Notifier::shown(std::uint32_t id, Shown entry) {
  // A notification that replaces another may get a new id; the old one is gone either way.
  if (const auto earlier = serverIDs_.find(entry.alertID); earlier != serverIDs_.end() && earlier->second != id)
    shown_.erase(earlier->second);
  serverIDs_[entry.alertID] = id;
  shown_.insert_or_assign(id, std::move(entry));
}

void Notifier::forget(std::uint32_t id) {
  const auto found = shown_.find(id);
  if (found == shown_.end()) return;
  if (const auto current = serverIDs_.find(found->second.alertID); current != serverIDs_.end() && current->second == id)
    serverIDs_.erase(current);
  shown_.erase(found);
}

void Notifier::receive(const NotificationSignal& signal) {
  // Only the service that took the notification speaks for it, and only while it is shown.
  const auto found = shown_.find(signal.id);
  if (found == shown_.end()) {
    // A bounded keep: a service that floods signals while a post waits cannot grow it.
    constexpr std::size_t keptAtMost = 32;
    if (awaiting_ > 0 && early_.size() < keptAtMost) early_.push_back(signal);
    return;
  }
  if (signal.sender.toStdString() != found->second.owner) return;
  if (signal.kind == NotificationSignal::Kind::closed) {
    forget(signal.id);
    return;
  }
  const Shown entry = found->second;
  std::string action;
  std::optional<std::string> text;
  if (signal.kind == NotificationSignal::Kind::replied) {
    action = entry.replyAction.value_or("");
    text = signal.text.toStdString();
  } else if (signal.text == QLatin1String(notifier::clickKey)) {
    action = NotificationCommand::defaultAction;
  } else {
    action = signal.text.toStdString();
  }
  const auto response = NotificationCommand::parse(action, entry.userInfo, text);
  if (std::holds_alternative<NotificationCommand::Open>(response.value)) {
    if (opened) opened(entry.alertID, entry.title);
  } else if (command) {
    command(response);
  }
}

namespace {

/// The desktop's notification service is the one to ask: where it runs or can be started,
/// notifications are allowed (the desktop has no further leave to give).
Notifier::Permission askDesktop() {
  static const QString service = QStringLiteral("org.freedesktop.Notifications");
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) throw std::runtime_error("No session bus to reach the notification service.");
  auto* names = bus.interface();
  if (!names) throw std::runtime_error("The session bus lists no services.");
  if (names->isServiceRegistered(service).value()) return Notifier::Permission::granted;
  const auto activatable = names->activatableServiceNames().value();
  if (activatable.contains(service)) return Notifier::Permission::granted;
  throw std::runtime_error("No notification service runs on this desktop.");
}

}  // namespace

Notifier::Permission Notifier::requestAuthorization() const {
  Asker asker;
  {
    std::lock_guard guard(askerLock_);
    asker = asker_;
  }
  return asker ? asker() : askDesktop();
}

void Notifier::setAsker(Asker asker) {
  std::lock_guard guard(askerLock_);
  asker_ = std::move(asker);
}

Badge& Badge::shared() {
  static Badge badge;
  return badge;
}

Announcer& Announcer::shared() {
  static Announcer announcer;
  return announcer;
}

}  // namespace qx::app
