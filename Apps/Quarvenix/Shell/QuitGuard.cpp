/*
 * Catches the application's quit event and lets it through only once no settings change is unsaved
 * or the trader gives the changes up. `eventFilter` runs `mayQuit`, which loops over a modal
 * question until it has an answer, and two flags refuse further quit events during the question
 * and just after a refusal.
 */
#include "Shell/QuitGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Settings/SettingsModel.h"
#include "Theme/AlertLook.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

namespace {
namespace quit_guard {

// The pointer turns null by itself if the box is destroyed, so `shown` cannot return a dead one.
QPointer<QMessageBox>& current() {
  static QPointer<QMessageBox> box;
  return box;
}

}  // namespace quit_guard
}  // namespace

QuitGuard::QuitGuard(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  if (qApp) qApp->installEventFilter(this);
}

QMessageBox* QuitGuard::question(const std::vector<std::string>& unsaved, bool retried, QWidget* parent) {
  auto* box = new QMessageBox(parent);
  box->setObjectName("unsavedSettings");
  box->setIcon(QMessageBox::Warning);
  box->setWindowTitle(qtext(L10n("Quit Vornacle")));
  box->setTextFormat(Qt::PlainText);
  box->setText(qtext(retried ? L10n("Your settings still could not be saved.")
                             : L10n("Some of your changes could not be saved.")));
  box->setInformativeText(qtext(L10n("Vornacle could not write its settings file, so these changes are lost if it "
                                     "quits now: %@. Free some disk space or check the settings folder, then try "
                                     "again.",
                                     {Fmt::conjunction(unsaved)})));
  // `setTextFormat` on the box covers its main text only. The informative text has a label of its
  // own, which exists once that text is set and is found by Qt's internal name, hence the null
  // check.
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
  auto* again = box->addButton(qtext(L10n("Try Again")), QMessageBox::AcceptRole);
  again->setObjectName("tryAgain");
  auto* quit = box->addButton(qtext(L10n("Quit Anyway")), QMessageBox::DestructiveRole);
  quit->setObjectName("quitAnyway");
  auto* stay = box->addButton(qtext(L10n("Cancel")), QMessageBox::RejectRole);
  stay->setObjectName("stay");
  box->setDefaultButton(again);
  // Escape and closing the box count as staying, so dismissing the question loses nothing.
  box->setEscapeButton(stay);
  AlertLook::dress(box);
  return box;
}

QMessageBox* QuitGuard::shown() { return quit_guard::current().data(); }

bool QuitGuard::mayQuit() {
  bool retried = false;
  for (;;) {
    const auto unsaved = settingsOf(model_).unsavedSettings();
    if (unsaved.empty()) return true;
    // Each round builds a new box, because the list of unsaved changes may have shrunk after a
    // retry.
    std::unique_ptr<QMessageBox> box(question(unsaved, retried, WindowSheet::host()));
    quit_guard::current() = box.get();
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    const QString name = clicked ? clicked->objectName() : QString();
    quit_guard::current() = nullptr;
    if (name == QStringLiteral("quitAnyway")) return true;
    // Any other result, including no clicked button and so an empty name, means stay.
    if (name != QStringLiteral("tryAgain")) return false;
    // After a failed retry the loop reads the list again, and an empty list still lets the program
    // end.
    if (settingsOf(model_).saveSettingsAgain()) return true;
    retried = true;
  }
}

bool QuitGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Quit || watched != qApp) return QObject::eventFilter(watched, event);
  // A request while the trader is being asked waits for that answer; and one request can
  // reach the application more than once (the platform's, then the core's), so a refusal
  // holds until the event loop turns.
  if (asking_ || refused_) {
    event->ignore();
    return true;
  }
  // `exec` runs an event loop inside `mayQuit`, so another quit event can enter this filter before
  // the first returns.
  asking_ = true;
  const bool quit = mayQuit();
  asking_ = false;
  // False passes the event on to the application, which then quits.
  if (quit) return false;
  refused_ = true;
  QTimer::singleShot(0, this, [this] { refused_ = false; });
  event->ignore();
  return true;
}

}  // namespace qx::app
