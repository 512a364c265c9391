/*
 * Decides once, at construction, whether update checks run, and keeps the version that waits for
 * the menu title. The checker's answers all go through setPending, which queues the change to the
 * application's thread, so the title changes only after the event loop has run.
 */
#include "Model/UpdaterModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

#include "Foundation/L10n.h"
#include "Model/BuildInfo.h"

namespace qx::app {

UpdaterModel::UpdaterModel(const std::optional<std::string>& feed, const std::optional<std::string>& publicKey,
                           const MakeController& make) {
  if (!feed || feed->empty()) return;
  const QUrl url(QString::fromStdString(*feed), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return;
  // Without the key nothing a feed announces could be trusted: updates stay off.
  if (!publicKey || publicKey->empty()) return;
  feed_ = url.toString(QUrl::FullyEncoded).toStdString();
  // The controller is made last because it gets this object and may read feedURL at once.
  if (make) controller_ = make(*this);
}

std::unique_ptr<UpdaterModel> UpdaterModel::standard(const MakeController& make) {
  return std::make_unique<UpdaterModel>(BuildInfo::value(BuildInfo::kUpdatesKey), BuildInfo::value(kPublicKeyKey), make);
}

std::unique_ptr<UpdaterModel>& UpdaterModel::process() {
  static std::unique_ptr<UpdaterModel> driver;
  return driver;
}

// Queued changes share this flag and skip the destroyed object; it is a plain bool, so destruction
// belongs on the GUI thread.
UpdaterModel::~UpdaterModel() { *alive_ = false; }

void UpdaterModel::setPending(std::optional<std::string> version) {
  // The checker may answer on any thread; the version changes on the GUI thread only.
  auto* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(
      app,
      [this, alive = alive_, version = std::move(version)] {
        if (*alive) pendingVersion = version;
      },
      Qt::QueuedConnection);
}

void UpdaterModel::willShow(const std::string& version, bool shownByChecker) {
  if (!shownByChecker) setPending(version);
}

void UpdaterModel::attended() { setPending(std::nullopt); }

void UpdaterModel::willEnd() { setPending(std::nullopt); }

std::string UpdaterModel::menuTitle() const {
  if (*pendingVersion) return L10n("Update Available (%@)…", {**pendingVersion});
  return L10n("Check for Updates…");
}

}  // namespace qx::app
