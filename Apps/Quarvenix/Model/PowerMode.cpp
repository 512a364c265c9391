#include "Model/PowerMode.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QVariant>

namespace qx::app::PowerMode {

namespace {

// -1: ask the system; 0 or 1: the answer tests set.
std::atomic<int> overridden{-1};

/// How long an answer of the system holds: the loops ask on every pass, and the profile
/// changes seldom.
constexpr auto kept = std::chrono::seconds(30);
/// How long all the asking may take: a bus that does not answer must not stall a loop.
constexpr int budgetMs = 200;

struct Answer {
  bool low{false};
  std::chrono::steady_clock::time_point at{};
  bool known{false};
};
std::mutex answerLock;
Answer answer;

/// The power-profiles service under its first name, then under the name newer systems give
/// it; each holds "ActiveProfile".
struct ProfileService {
  const char* name;
  const char* object;
};
constexpr ProfileService services[] = {
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
};

/// Whether the active power profile is "power-saver"; false when no service says so
/// within the time budget.
bool askSystem() {
  auto bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return false;
  QElapsedTimer spent;
  spent.start();
  for (const auto& service : services) {
    const auto left = budgetMs - static_cast<int>(spent.elapsed());
    if (left <= 0) break;
    auto call = QDBusMessage::createMethodCall(QString::fromLatin1(service.name), QString::fromLatin1(service.object),
                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QString::fromLatin1(service.name) << QStringLiteral("ActiveProfile");
    const auto reply = bus.call(call, QDBus::Block, left);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
    const auto value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.toString() == QStringLiteral("power-saver");
  }
  return false;
}

}  // namespace

bool low() {
  const int value = overridden.load();
  if (value >= 0) return value == 1;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard guard(answerLock);
    if (answer.known && now - answer.at < kept) return answer.low;
  }
  // Asked without the lock: two threads may both ask once, but none waits on the other's call.
  const bool saving = askSystem();
  std::lock_guard guard(answerLock);
  answer = {saving, now, true};
  return saving;
}

void setOverride(std::optional<bool> value) { overridden.store(value ? (*value ? 1 : 0) : -1); }

}  // namespace qx::app::PowerMode
