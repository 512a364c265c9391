#pragma once

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

class QLocalServer;

namespace qx::app {

/// One running copy of the application per user session. The first copy listens on a local
/// socket in the user's runtime folder (only the user may connect); a later copy hands its
/// arguments to it and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  /// The socket's path: "quarvenix-<name>.sock" in $XDG_RUNTIME_DIR; none without that
  /// folder (or when it is not an absolute path), in which case every copy runs alone.
  static std::optional<std::filesystem::path> socketPath(std::string_view name);

  explicit SingleInstance(std::string name, QObject* parent = nullptr);
  ~SingleInstance() override;

  /// True when this copy is the first and now listens; false when another copy took the
  /// arguments (this copy should end).
  bool claim(const QStringList& arguments);

 signals:
  /// A later copy was started with these arguments.
  void opened(const QStringList& arguments);

 private:
  std::string name_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace qx::app
