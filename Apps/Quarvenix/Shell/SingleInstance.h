#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QThread;

namespace qx {
class FileLock;
}

namespace qx::app {

/// One running copy of the application per user and settings folder. The first copy holds
/// an exclusive lock on "quarvenix-<name>.lock" in the settings folder, so that two copies
/// never write the trader's settings at once, and listens on a local socket in the user's
/// runtime folder (only the user may connect); a later copy hands its arguments to it and
/// ends. Without a usable runtime folder (none, not absolute, or a path too long for a
/// socket) the lock alone decides: a later copy ends without handing anything over.
///
/// The socket is served on a thread of its own, never the GUI thread's: a hand-over is one
/// line of at most `maxMessageBytes` (a JSON array of at most `maxArguments` texts of at
/// most `maxArgumentBytes` each), and a client that sends more, sends something else, or
/// takes longer than `clientTime` is dropped. At most `maxClients` are served at once; a
/// client past them is closed at once, so no number of connections can use up the
/// process's descriptors and make the server socket go away. Should it stop listening all
/// the same, it listens again.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr int maxArguments = 16;
  static constexpr qsizetype maxArgumentBytes = 1024;
  /// Room for 16 texts of 1,024 bytes even when every byte is written escaped.
  static constexpr qsizetype maxMessageBytes = 128 * 1024;
  static constexpr int maxClients = 8;
  static constexpr std::chrono::milliseconds clientTime{2000};

  /// The socket's path: "quarvenix-<name>.sock" in $XDG_RUNTIME_DIR; none without that
  /// folder, when it is not an absolute path, or when the path is too long for a socket.
  static std::optional<std::filesystem::path> socketPath(std::string_view name);
  /// The lock's path in the settings folder.
  static std::filesystem::path lockPath(const std::filesystem::path& folder, std::string_view name);

  /// The hand-over line of `arguments`: the first `maxArguments`, each longer than
  /// `maxArgumentBytes` (no link this program reads) as an empty text in its place so that
  /// the others keep theirs, ending in a line feed. `dropped`, when given, is set to how many
  /// were not handed over whole.
  static QByteArray encode(const QStringList& arguments, qsizetype* dropped = nullptr);
  /// The sentence a later copy says on its standard error when `dropped` of its arguments
  /// were not handed over (`encode`); empty when none was.
  static std::string droppedText(qsizetype dropped);
  /// The arguments of a hand-over line (without its line feed); none when it is anything
  /// but what `encode` writes.
  static std::optional<QStringList> decode(const QByteArray& line);

  /// `lockFolder`: the settings folder; none (no home folder) leaves only the socket.
  SingleInstance(std::string name, std::optional<std::filesystem::path> lockFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  /// True when this copy is the first and now holds the lock (and listens when it can);
  /// false when another copy runs (this copy should end): it took the arguments, or, when
  /// they could not be handed over, it holds the lock.
  bool claim(const QStringList& arguments);
  /// Whether this copy serves the socket.
  bool listening() const;

 signals:
  /// A later copy was started with these arguments.
  void opened(const QStringList& arguments);

 private:
  bool listen(const QString& where);
  void stopListening();

  std::string name_;
  std::optional<std::filesystem::path> lockFolder_;
  std::unique_ptr<FileLock> lock_;
  QThread* thread_ = nullptr;
  /// Lives on `thread_`; the server and its clients are its children.
  QObject* host_ = nullptr;
};

}  // namespace qx::app
