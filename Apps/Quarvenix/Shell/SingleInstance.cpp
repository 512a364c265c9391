#include "Shell/SingleInstance.h"

#include <QDataStream>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdlib>

namespace qx::app {

std::optional<std::filesystem::path> SingleInstance::socketPath(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::filesystem::path folder(runtime);
  if (!folder.is_absolute()) return std::nullopt;
  return folder / ("quarvenix-" + std::string(name) + ".sock");
}

SingleInstance::SingleInstance(std::string name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList& arguments) {
  const auto path = socketPath(name_);
  if (!path) return true;
  const QString where = QString::fromStdString(path->string());

  // Another copy listening takes the arguments.
  QLocalSocket socket;
  socket.connectToServer(where);
  if (socket.waitForConnected(500)) {
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << arguments;
    socket.write(message);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return false;
  }

  // No copy answers: a socket file left by one that ended is removed, then this copy
  // listens, for the user alone.
  QLocalServer::removeServer(where);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(where)) {
    server_.reset();
    return true;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (auto* connection = server_->nextPendingConnection()) {
      connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
      connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
        QDataStream in(connection);
        in.startTransaction();
        QStringList received;
        in >> received;
        if (!in.commitTransaction()) return;  // wait for the rest
        // At most a few arguments of ordinary length are taken.
        if (received.size() > 16) received = received.mid(0, 16);
        emit opened(received);
      });
    }
  });
  return true;
}

}  // namespace qx::app
