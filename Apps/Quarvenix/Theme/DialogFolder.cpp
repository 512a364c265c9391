/*
 * Holds one folder in memory for the process: follow() opens a dialog there and hands its accepted
 * choice to chose().
 */
#include "Theme/DialogFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace qx::app::DialogFolder {

namespace {

QString& last() {
  static QString folder;
  return folder;
}

}  // namespace

QString start() {
  const QString& used = last();
  // The folder may have been removed since it was noted.
  if (!used.isEmpty() && QFileInfo(used).isDir()) return used;
  return QDir::homePath();
}

void chose(const QString& chosen) {
  if (chosen.isEmpty()) return;
  const QFileInfo info(chosen);
  // A file still to be saved is no directory, so /a/new.csv notes /a.
  last() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void follow(QFileDialog& dialog) {
  dialog.setDirectory(start());
  QObject::connect(&dialog, &QFileDialog::filesSelected, &dialog, [](const QStringList& chosen) {
    if (!chosen.isEmpty()) chose(chosen.front());
  });
}

}  // namespace qx::app::DialogFolder
