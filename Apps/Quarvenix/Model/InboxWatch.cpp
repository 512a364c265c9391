#include "Model/InboxWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>

#include "AppGroup/DarwinNotice.h"
#include "AppGroup/InboxEvent.h"

namespace qx::app::InboxWatch {

namespace {

struct Watch {
  std::function<void()> handler;
  QPointer<QFileSystemWatcher> watcher;
  QString file;
};

Watch& watch() {
  static Watch watch;
  return watch;
}

/// Calls the handler from the GUI thread's queue, after the watch's own signal is done.
void wake() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        if (const auto& call = watch().handler) call();
      },
      Qt::QueuedConnection);
}

/// A file replaced or removed drops out of the watch: takes it back when it is there again.
/// True when it was taken back.
bool rewatch() {
  auto& state = watch();
  if (state.watcher->files().contains(state.file) || !QFileInfo::exists(state.file)) return false;
  return state.watcher->addPath(state.file);
}

/// The one watcher, living on the GUI thread as long as the application object.
QFileSystemWatcher& watcher() {
  auto& state = watch();
  if (!state.watcher) {
    state.watcher = new QFileSystemWatcher(QCoreApplication::instance());
    QObject::connect(state.watcher, &QFileSystemWatcher::fileChanged, state.watcher, [](const QString&) {
      rewatch();
      wake();
    });
    // The notices folder changes when the file is made anew; that is a post too.
    QObject::connect(state.watcher, &QFileSystemWatcher::directoryChanged, state.watcher, [](const QString&) {
      if (rewatch()) wake();
    });
  }
  return *state.watcher;
}

}  // namespace

bool start(std::function<void()> handler, const std::optional<std::filesystem::path>& folder) {
  watch().handler = std::move(handler);
  if (!folder) return false;
  const auto file = DarwinNotice::file(*folder, InboxEvent::posted);
  if (!file) return false;
  std::error_code error;
  // A first post makes the folders (0700) and the file while nobody watches it yet; a link in
  // the file's place is not followed (the post refuses it).
  if (std::filesystem::symlink_status(*file, error).type() != std::filesystem::file_type::regular &&
      !DarwinNotice::post(*folder, InboxEvent::posted))
    return false;

  auto& watching = watcher();
  if (!watching.files().isEmpty()) watching.removePaths(watching.files());
  if (!watching.directories().isEmpty()) watching.removePaths(watching.directories());
  watch().file = QString::fromStdString(file->string());
  watching.addPath(QString::fromStdString(file->parent_path().string()));
  return watching.addPath(watch().file);
}

bool watching() {
  const auto& state = watch();
  return state.watcher && !state.file.isEmpty() && state.watcher->files().contains(state.file);
}

}  // namespace qx::app::InboxWatch
