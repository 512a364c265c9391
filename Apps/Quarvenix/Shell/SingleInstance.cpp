#include "Shell/SingleInstance.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include <sys/un.h>

#include <cstdlib>
#include <iostream>
#include <system_error>

#include "Foundation/FileLock.h"
#include "Foundation/Inflection.h"

namespace qx::app {

namespace {

/// How often the listener looks whether its server still listens.
constexpr std::chrono::milliseconds kListenCheck{1000};

/// How long a copy that finds another running keeps trying to hand its arguments over.
constexpr std::chrono::milliseconds kHandOverRetries{5000};

void drop(QLocalSocket* client) {
  client->abort();
  client->deleteLater();
}

/// Serves one client on the listener's thread: reads one hand-over line within the bounds,
/// tells `owner` of its arguments on the owner's thread, and closes the connection.
void serve(QLocalSocket* client, SingleInstance* owner) {
  client->setReadBufferSize(SingleInstance::maxMessageBytes + 1);
  QTimer::singleShot(SingleInstance::clientTime, client, [client] { drop(client); });
  QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  auto line = std::make_shared<QByteArray>();
  QObject::connect(client, &QLocalSocket::readyRead, client, [client, owner, line] {
    const qsizetype searched = line->size();
    line->append(client->read(SingleInstance::maxMessageBytes + 1 - line->size()));
    const qsizetype end = line->indexOf('\n', searched);
    if (end < 0 && line->size() <= SingleInstance::maxMessageBytes) return;  // the rest is on its way
    if (end >= 0) {
      if (auto arguments = SingleInstance::decode(line->left(end))) {
        QMetaObject::invokeMethod(owner, [owner, arguments = *arguments] { emit owner->opened(arguments); }, Qt::QueuedConnection);
      }
    }
    drop(client);
  });
}

}  // namespace

std::optional<std::filesystem::path> SingleInstance::socketPath(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::filesystem::path folder(runtime);
  if (!folder.is_absolute()) return std::nullopt;
  auto path = folder / ("quarvenix-" + std::string(name) + ".sock");
  // A socket's address holds its path and a closing zero byte.
  if (path.native().size() + 1 > sizeof(sockaddr_un::sun_path)) return std::nullopt;
  return path;
}

std::filesystem::path SingleInstance::lockPath(const std::filesystem::path& folder, std::string_view name) {
  return folder / ("quarvenix-" + std::string(name) + ".lock");
}

std::string SingleInstance::droppedText(qsizetype dropped) {
  if (dropped <= 0) return {};
  return Inflection::inflected(
      "Vornacle is already running, and ^[%lld argument](inflect: true) of this copy did not reach it: it takes at "
      "most 16 arguments of at most 1,024 bytes each, and a longer link is not followed.",
      {static_cast<long long>(dropped)});
}

SingleInstance::SingleInstance(std::string name, std::optional<std::filesystem::path> lockFolder, QObject* parent)
    : QObject(parent), name_(std::move(name)), lockFolder_(std::move(lockFolder)) {}

SingleInstance::~SingleInstance() { stopListening(); }

bool SingleInstance::listening() const { return host_ != nullptr; }

bool SingleInstance::claim(const QStringList& arguments) {
  const auto path = socketPath(name_);
  const QString where = path ? QString::fromStdString(path->string()) : QString();

  const auto handOver = [&] {
    if (!path) return false;
    QLocalSocket socket;
    socket.connectToServer(where);
    if (!socket.waitForConnected(500)) return false;
    qsizetype dropped = 0;
    socket.write(encode(arguments, &dropped));
    const bool sent = socket.waitForBytesWritten(1000) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    // Whoever started this copy with a link learns why nothing opens for it.
    if (sent && dropped > 0) std::cerr << droppedText(dropped) << "\n";
    return sent;
  };

  // 1. Another copy listening takes the arguments.
  if (handOver()) return false;

  // 2. The lock in the settings folder: a copy that holds it runs, whether or not its socket
  //    could be reached (there is none, or it is too busy); this copy then ends.
  if (lockFolder_) {
    std::error_code ignored;
    std::filesystem::create_directories(*lockFolder_, ignored);
    lock_ = std::make_unique<FileLock>(lockPath(*lockFolder_, name_), FileLock::Wait::no);
    if (lock_->heldElsewhere()) {
      lock_.reset();
      // The running copy's socket may be busy for a moment (a burst of connections, a loaded
      // machine): the link or file this copy was started with is worth a few more tries
      // before it is given up.
      const auto until = std::chrono::steady_clock::now() + kHandOverRetries;
      while (path && std::chrono::steady_clock::now() < until) {
        if (handOver()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      qInfo("Vornacle is already running for these settings; this copy ends.");
      return false;
    }
    // A folder that cannot hold the lock leaves the socket alone to decide.
    if (!lock_->held()) lock_.reset();
  }
  if (!path) return true;

  // 3. No copy answers: a socket file left by one that ended is removed, then this copy
  //    listens, for the user alone.
  QLocalServer::removeServer(where);
  listen(where);
  return true;
}

bool SingleInstance::listen(const QString& where) {
  thread_ = new QThread;
  thread_->setObjectName(QStringLiteral("single instance"));
  thread_->start();
  host_ = new QObject;
  host_->moveToThread(thread_);
  bool listening = false;
  QMetaObject::invokeMethod(
      host_,
      [this, host = host_, where, &listening] {
        auto* server = new QLocalServer(host);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        listening = server->listen(where);
        if (!listening) return;
        auto clients = std::make_shared<int>(0);
        QObject::connect(server, &QLocalServer::newConnection, host, [this, server, host, clients] {
          while (QLocalSocket* client = server->nextPendingConnection()) {
            client->setParent(host);
            if (*clients >= maxClients) {
              drop(client);
              continue;
            }
            ++*clients;
            QObject::connect(client, &QObject::destroyed, host, [clients] { --*clients; });
            serve(client, this);
          }
        });
        // A server that stopped listening (the process ran out of descriptors elsewhere) or
        // whose socket file was removed listens again: this copy holds the lock, the socket
        // is its own.
        auto* check = new QTimer(host);
        QObject::connect(check, &QTimer::timeout, host, [server, where] {
          if (server->isListening() && QFileInfo::exists(where)) return;
          server->close();
          QLocalServer::removeServer(where);
          server->listen(where);
        });
        check->start(kListenCheck);
      },
      Qt::BlockingQueuedConnection);
  if (!listening) stopListening();
  return listening;
}

void SingleInstance::stopListening() {
  if (host_) {
    QMetaObject::invokeMethod(host_, [host = host_] { delete host; }, Qt::BlockingQueuedConnection);
    host_ = nullptr;
  }
  if (thread_) {
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
  }
}

}  // namespace qx::app
