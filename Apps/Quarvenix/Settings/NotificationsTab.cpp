/*
 * Builds the settings page for the tray, login, notifications, trading aids and speed bumps, and
 * ties its controls to the models. Most switches go through binds(): a flip writes an observed
 * value, and a change of that value calls refresh(), which shows the stored state again. Opening
 * at login has no such value, so setLogin() changes the desktop's login item and readLogin() asks
 * it for its status. The Shortcut names are listed by a background task once the page is shown,
 * and feed the two pickers. What the desktop offers comes through replaceable static functions;
 * the session and clipboard answers are read in the constructor alone.
 */
#include "Settings/NotificationsTab.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Model/HotKeys.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Seals/SealsModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/ShortcutsRunner.h"
#include "Settings/SettingsWindow.h"
#include "Theme/AlertLook.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

using namespace SettingsParts;

// ---- Rules ---------------------------------------------------------------------------------

bool NotificationsTabRules::loginOn(LoginItem::Status status) {
  // An item waiting for approval counts as on, and loginDetail() says what is left to do. Every
  // other status, notFound included, shows the switch off.
  return status == LoginItem::Status::enabled || status == LoginItem::Status::requiresApproval;
}

std::optional<std::string> NotificationsTabRules::loginDetail(LoginItem::Status status,
                                                              const std::optional<std::string>& failure) {
  // Approval is tested first and hides a failure text. With status enabled and failure "x" the
  // result is "x"; with requiresApproval it is the approval sentence, whatever the failure.
  if (status == LoginItem::Status::requiresApproval)
    return L10n("Allow Vornacle to open at login in your desktop's startup applications settings.");
  return failure;
}

std::vector<NotificationsTabRules::PickerItem> NotificationsTabRules::pickerItems(
    const std::vector<std::string>& listed, const std::optional<std::string>& chosen) {
  // The first entry carries no name, which is how picking it comes to clear the setting.
  std::vector<PickerItem> items{{L10n("No Shortcut"), std::nullopt}};
  for (const auto& name : listed) items.push_back({name, name});
  // A stored choice that is not listed is appended, so the picker can still show it, for example
  // while the list is loading. With listed {A, B} and chosen C the entries are No Shortcut, A, B,
  // C; with chosen B nothing is added.
  if (chosen && std::ranges::find(listed, *chosen) == listed.end()) items.push_back({*chosen, *chosen});
  return items;
}

NotificationsTabRules::ClipboardTexts NotificationsTabRules::clipboardTexts(bool denied) {
  if (denied)
    return {L10n("This desktop doesn't let Vornacle read the clipboard."),
            L10n("This desktop doesn't let Vornacle read the clipboard. Allow it in your desktop's privacy settings.")};
  return {L10n("Your rules on the token, for 20 seconds"),
          L10n("When you copy a token link or address in another app, Vornacle checks it against your rules and shows "
               "the result for 20 seconds. It reads at most 300 characters and doesn't save the text. If the "
               "checked-tokens list is on, it saves the token.")};
}

// ---- The tab ---------------------------------------------------------------------------------

std::function<std::unique_ptr<LoginItem>()>& NotificationsTab::loginItems() {
  // The static is returned by reference, so an assignment replaces it for tabs built afterwards. A
  // tab calls it once, in its constructor, and keeps the item it got.
  static std::function<std::unique_ptr<LoginItem>()> make = [] { return LoginItem::standard(); };
  return make;
}

std::function<std::vector<std::string>()>& NotificationsTab::shortcutLister() {
  // loadShortcuts() runs a copy of this function off the GUI thread, so a replacement must not
  // touch widgets.
  static std::function<std::vector<std::string>()> list = [] { return Shortcuts::list(); };
  return list;
}

std::function<bool()>& NotificationsTab::clipboardDenied() {
  // The desktop's clipboard has no per-application permission: it never denies.
  static std::function<bool()> denied = [] { return false; };
  return denied;
}

std::function<DesktopSession::Offers()>& NotificationsTab::sessionOffers() {
  static std::function<DesktopSession::Offers()> offers = [] {
    return DesktopSession::offers(DesktopSession::kind(), HotKeys::shared().available());
  };
  return offers;
}

std::function<void()>& NotificationsTab::notificationSettings() {
  static std::function<void()> open = [] {
    // The notification pane of the desktop's own settings, GNOME's or else KDE's; started by
    // argument list, never through a shell.
    if (QProcess::startDetached(QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")})) return;
    // Reached only when startDetached() returned false above, which means the first program could
    // not be started.
    QProcess::startDetached(QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")});
  };
  return open;
}

namespace {

// Appends the new row to the section at once, so the order of calls in the constructor is the
// order on the page.
SettingsToggle* settingsToggle(SettingsSection* section, const std::string& title, const std::string& detail,
                               const std::string& about) {
  auto* toggle = new SettingsToggle(title, detail, about, section);
  section->rows()->addWidget(toggle);
  return toggle;
}

/// A small button standing under the switch whose data it deletes.
AppButton* rowButton(SettingsSection* section, const std::string& title) {
  auto* button = new AppButton(qtext(title), ButtonKind::edged,
                               shifted(ControlSize::small, TextZoom::shared().zoomStep()), section);
  // The left alignment keeps the button at its own width; without it the button could stretch
  // across the row.
  section->rows()->addWidget(button, 0, Qt::AlignLeft);
  return button;
}

QComboBox* shortcutPicker(SettingsSection* section, const std::string& title) {
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(new ThemedLabel(qtext(title), 13, QFont::Normal, PaletteColor::ink, section), 1);
  auto* picker = new QComboBox(section);
  // The visible title is a separate label, so the picker needs the name itself for screen readers
  // to announce it.
  picker->setAccessibleName(qtext(title));
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The picker follows the text size like every row's text.
  const auto restyle = [picker] { picker->setFont(Theme::ui(12.5)); };
  restyle();
  // The picker is the context object of the connection, so the connection ends with it and restyle
  // cannot run on a deleted picker.
  QObject::connect(&Theme::shared(), &Theme::changed, picker, restyle);
  row->addWidget(picker, 0, Qt::AlignVCenter);
  section->rows()->addLayout(row);
  return picker;
}

}  // namespace

NotificationsTab::NotificationsTab(DayModel& dayModel, PositionsModel& positionsModel, SealsModel& sealsModel,
                                   NotesModel& notesModel, SettingsModel& settingsModel, QWidget* parent)
    : QWidget(parent),
      dayModel_(dayModel),
      positionsModel_(positionsModel),
      sealsModel_(sealsModel),
      notesModel_(notesModel),
      settingsModel_(settingsModel) {
  // The function is tested before it is called because calling an empty std::function throws.
  // loginItem_ can therefore be null, a case that readLogin() and setLogin() both handle.
  loginItem_ = loginItems() ? loginItems()() : nullptr;
  auto* layout = scrollingPage(this);
  QWidget* content = layout->parentWidget();
  layout->setSpacing(18);

  // The menu bar of the other platform is the tray here.
  auto* tray = new SettingsSection({L10n("Tray")}, content);
  menuBar_ = settingsToggle(tray, L10n("Show status in the tray"), L10n("Appears when you follow a rule."),
                            L10n("When enabled, Vornacle checks your wallets for new trades every minute."));
  // Built directly because settingsToggle() takes a string for the explanation and this row has
  // none. The detail line starts empty, and its label is kept so that refresh() can fill it with
  // the approval or failure text.
  login_ = new SettingsToggle(L10n("Open Vornacle at login"), std::string(), std::nullopt, tray);
  loginDetail_ = login_->detail();
  tray->rows()->addWidget(login_);
  layout->addWidget(tray);

  notifications_ = new SettingsSection({L10n("Notifications")}, content);
  notify_ = settingsToggle(notifications_, L10n("Send notifications about your rules"),
                           L10n("When a stop triggers or a position crosses a limit"),
                           L10n("When a cooldown or stop triggers, a position crosses a limit, or a new trade breaks a "
                                "rule."));
  askTags_ = settingsToggle(notifications_, L10n("Prompt for tags when a trade closes"),
                            L10n("Your 3 most used tags as buttons"),
                            L10n("Sends a notification whenever a trade closes, with buttons for your 3 most-used tags "
                                 "and a field for others."));
  openSettings_ = rowButton(notifications_, L10n("Open Notification Settings"));
  layout->addWidget(notifications_);

  auto* trading = new SettingsSection({L10n("While you trade")}, content);
  // Where the session lacks a feature, its sentence stands in the row's detail line.
  const DesktopSession::Offers session = sessionOffers() ? sessionOffers()() : DesktopSession::Offers{};
  const auto clipboard = NotificationsTabRules::clipboardTexts(clipboardDenied() && clipboardDenied()());
  // A sentence from the session takes the detail line ahead of the clipboard text. The explanation
  // comes from clipboardTexts() in either case. refresh() does not rewrite these two, so they stay
  // as they were when the tab was built.
  clipboard_ = settingsToggle(trading, L10n("Check copied token links"), session.clipboard.value_or(clipboard.detail),
                              clipboard.about);
  if (clipboardDenied() && clipboardDenied()() && clipboard_->detail()) clipboard_->detail()->setTint(PaletteColor::loss);
  keepLooks_ = settingsToggle(
      trading, L10n("Save checked tokens"), L10n("The list stays on your devices"),
      L10n("Tokens you copy, paste in the tray, check with a Shortcut or on your iPhone, or keep open in a browser for "
           "10 seconds. Vornacle compares the tokens you didn't buy against the ones you did. The list stays on your "
           "devices; only the token address goes to price sources. You can clear it anytime."));
  deleteLooks_ = rowButton(trading, L10n("Delete All Checked Tokens…"));
  examine_ = settingsToggle(
      trading, L10n("Monitor how you trade"), session.switches.value_or(L10n("Small signs, on this computer only, for 90 days")),
      L10n("Vornacle logs lightweight trading signals locally on this computer only: app/tab switches, tokens you "
           "check, chart timeframes, and the slippage and fee on each wallet request (plus Heart Rate and HRV from "
           "your iPhone if enabled). It compares each buy against your profitable sessions. App names, pages, and "
           "wallets aren't stored. Kept for 90 days."));
  deletePulses_ = rowButton(trading, L10n("Delete All Signs…"));
  sealOutside_ = settingsToggle(
      trading, L10n("Seal outside this computer"), L10n("A hash of each seal is anchored to Bitcoin"),
      L10n("Vornacle seals every plan and rule change locally on this computer. When enabled, a hash of each seal is "
           "also sent to public OpenTimestamps servers and anchored in Bitcoin, giving you proof the plan existed "
           "before the trade. The hash reveals nothing about your plan or wallets."));
  cardOnPages_ = settingsToggle(
      trading, L10n("Show the card on token pages"), L10n("Your record, limits, and stamp keys"),
      L10n("When you open a token on a trading site, a floating card at the edge of your screen shows your track "
           "record on similar trades, your max allowed size under your rules, and shortcuts to stamp the trade type "
           "(Ctrl+Alt+1 to Ctrl+Alt+4). It won't steal focus. Copied tokens always bring it up."));
  // Where the desktop gives no global keys the switch shows off and cannot be flipped; the
  // trader's choice stays stored for a desktop that does.
  hotKeysHeld_ = session.hotKeysHeld;
  hotKeys_ = settingsToggle(trading, L10n("Use global stamp keys"),
                            session.hotKeys.value_or(L10n("Ctrl+Alt+1–Ctrl+Alt+4 and Ctrl+Alt+Enter while the card is visible")),
                            L10n("When off, Vornacle doesn't register Ctrl+Alt+1–Ctrl+Alt+4 or Ctrl+Alt+Enter, leaving "
                                 "them free for other apps. You can still click the buttons on the card."));
  askThesis_ = settingsToggle(trading, L10n("Prompt for a thesis before buying"),
                              L10n("The wallet gate holds buys without a stamp"),
                              L10n("With the wallet gate on, Vornacle holds any buy without a stamp from the last 10 "
                                   "minutes until you press Ctrl+Alt+1 to Ctrl+Alt+4 on the card. Your smallest buys "
                                   "still go through."));
  session_ = settingsToggle(trading, L10n("Show your session on the screen"), L10n("Your session vs. your session limits"),
                            L10n("A compact HUD showing session time and trade count against your session limits. "
                                 "Appears when you follow a session rule."));
  layout->addWidget(trading);

  auto* bumps = new SettingsSection(
      {L10n("Speed bumps"), std::nullopt, false, std::nullopt,
       L10n("When a stop starts or ends, Vornacle can run a Shortcut, for example to close your trading apps or turn "
            "on a Focus.")},
      content);
  // Both pickers stay empty until refresh() fills them through fillPicker().
  stopPicker_ = shortcutPicker(bumps, L10n("When a stop starts, run"));
  endPicker_ = shortcutPicker(bumps, L10n("When a stop ends, run"));
  layout->addWidget(bumps);
  layout->addStretch(1);

  // Ties a switch and a setting in both directions. The lambda refers to the model's own Observed
  // value, not a copy, so the models must outlive the tab. Since refresh() is subscribed too, a
  // setting changed elsewhere also reaches the switch.
  const auto binds = [this](SettingsToggle* toggle, Observed<bool>& setting) {
    connect(toggle->control(), &QAbstractButton::toggled, this, [&setting](bool on) { setting = on; });
    watching_.push_back(setting.subscribe([this] { refresh(); }));
  };
  binds(menuBar_, settingsModel_.menuBar);
  binds(notify_, settingsModel_.notify);
  binds(askTags_, notesModel_.askTags);
  binds(clipboard_, settingsModel_.watchClipboard);
  binds(keepLooks_, positionsModel_.keepLooks);
  binds(examine_, dayModel_.examine);
  binds(sealOutside_, sealsModel_.sealOutside);
  binds(cardOnPages_, settingsModel_.cardOnPages);
  binds(hotKeys_, settingsModel_.hotKeys);
  binds(askThesis_, settingsModel_.askThesis);
  binds(session_, settingsModel_.sessionHUD);
  // These values have no switch bound to them here, but refresh() reads each of them: they decide
  // the notification header, the tray wording, a delete button and the pickers' selection.
  watching_.push_back(settingsModel_.notifyDenied.subscribe([this] { refresh(); }));
  watching_.push_back(settingsModel_.hasTray.subscribe([this] { refresh(); }));
  watching_.push_back(positionsModel_.lookList.subscribe([this] { refresh(); }));
  watching_.push_back(dayModel_.stopShortcut.subscribe([this] { refresh(); }));
  watching_.push_back(dayModel_.endShortcut.subscribe([this] { refresh(); }));

  // Login does not go through binds(), because the choice lives in the desktop's item rather than
  // in a model value, and changing it can fail.
  connect(login_->control(), &QAbstractButton::toggled, this, [this](bool on) { setLogin(on); });
  connect(openSettings_, &QAbstractButton::clicked, this, [] {
    // Looked up at the click, so a function assigned after the tab was built is the one that runs.
    if (notificationSettings()) notificationSettings()();
  });
  // The deletion is handed over as a function and runs only if the trader presses Delete All in
  // the box that confirm() opens.
  connect(deleteLooks_, &QAbstractButton::clicked, this,
          [this] { confirm(L10n("Delete the list of checked tokens?"), [this] { positionsModel_.deleteLooks(); }); });
  connect(deletePulses_, &QAbstractButton::clicked, this,
          [this] { confirm(L10n("Delete your trading signals?"), [this] { dayModel_.deletePulses(); }); });
  const auto picks = [this](QComboBox* picker, Observed<std::optional<std::string>>& setting) {
    // Qt sends activated for a choice made by the user, not for an index set in code, so refilling
    // a picker never writes the setting. An entry whose data is an invalid QVariant is "No
    // Shortcut" and stores none.
    connect(picker, &QComboBox::activated, this, [picker, &setting](int index) {
      const QVariant name = picker->itemData(index);
      setting = name.isValid() ? std::optional(name.toString().toStdString()) : std::nullopt;
    });
  };
  picks(stopPicker_, dayModel_.stopShortcut);
  picks(endPicker_, dayModel_.endShortcut);

  readLogin();
  refresh();
}

// Tells a Shortcut listing that is still running that its result has nowhere to go.
NotificationsTab::~NotificationsTab() { *alive_ = false; }

void NotificationsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, as when a minimized window is restored.
  // The login status and the Shortcut list are read only when the application itself shows the
  // page.
  if (event->spontaneous()) return;
  readLogin();
  loadShortcuts();
}

void NotificationsTab::readLogin() {
  // A missing item is treated as notFound, which loginOn() turns into a switch that is off.
  loginStatus_ = loginItem_ ? loginItem_->status() : LoginItem::Status::notFound;
  refresh();
}

void NotificationsTab::setLogin(bool on) {
  try {
    // Thrown inside the try, so a missing item ends in the same catch as a failed registration and
    // its sentence shows in the row.
    if (!loginItem_)
      // No autostart folder is known (no home folder)
      throw LoginItem::Failure(L10n("This desktop has no place for programs that open at login."));
    if (on) {
      loginItem_->registerItem();
    } else {
      loginItem_->unregisterItem();
    }
    // Reached only when nothing was thrown, so a success removes the message of an earlier
    // failure.
    loginFailure_ = std::nullopt;
  } catch (const std::exception& error) {
    loginFailure_ = error.what();
  }
  // Runs after success and failure alike, so the switch shows what the item reports and not what
  // was clicked. If registering throws and the status is still notFound, the switch goes back to
  // off with the message under it.
  readLogin();
}

void NotificationsTab::loadShortcuts() {
  // Nothing starts when names are already held, a listing is running or there is no lister. A
  // listing that failed or found nothing leaves shortcuts_ empty, so the next showing of the page
  // tries again.
  if (!shortcuts_.empty() || loadingShortcuts_ || !shortcutLister()) return;
  // Set before the task starts, so that showing the page again in the meantime does not start a
  // second listing.
  loadingShortcuts_ = true;
  std::weak_ptr<bool> alive = alive_;
  // Listing runs programs' folder checks that may wait: off the GUI thread.
  Task<std::vector<std::string>>::start(
      [list = shortcutLister()](std::stop_token) { return list(); },
      [this, alive](Task<std::vector<std::string>>::Outcome outcome) {
        // The tab may be gone by the time the listing ends, so this check has to come before any
        // member is used.
        const auto living = alive.lock();
        if (!living || !*living) return;
        // Cleared whatever the outcome; otherwise a failed listing would block every later try.
        loadingShortcuts_ = false;
        // Index 0 of the outcome holds the names. Any other alternative leaves the list empty, and
        // a stored choice still shows because pickerItems() appends it.
        if (const auto* names = std::get_if<0>(&outcome)) shortcuts_ = *names;
        refresh();
      });
}

void NotificationsTab::confirm(const std::string& title, std::function<void()> erase) {
  // One box at a time: while a confirmation is open, a further request is dropped.
  if (confirmation_) return;
  auto* box = new QMessageBox(this);
  box->setIcon(QMessageBox::Warning);
  box->setText(qtext(title));
  box->setTextFormat(Qt::PlainText);
  box->setInformativeText(qtext(L10n("This can't be undone.")));
  auto* erasing = box->addButton(qtext(L10n("Delete All")), QMessageBox::DestructiveRole);
  box->addButton(QMessageBox::Cancel);
  // Makes Cancel the answer to the Enter key, so a hasty key press deletes nothing.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  AlertLook::dress(box);
  // open() returns at once, before the trader has answered, so erase is moved into the handler to
  // outlive this call. Comparing the pressed button with erasing means that Cancel deletes
  // nothing.
  connect(box, &QMessageBox::buttonClicked, this, [erasing, erase = std::move(erase)](QAbstractButton* pressed) {
    if (pressed == erasing) erase();
  });
  // Frees the guard at the top however the box was closed, so that the next click can open a new
  // one.
  connect(box, &QDialog::finished, this, [this] { confirmation_ = nullptr; });
  confirmation_ = box;
  box->open();
}

void NotificationsTab::fillPicker(QComboBox* picker, const std::optional<std::string>& chosen) {
  // Clearing and refilling moves the current index several times; the blocker keeps those passing
  // states from reaching anything connected to the picker.
  const QSignalBlocker quiet(picker);
  picker->clear();
  int selected = 0;
  for (const auto& item : NotificationsTabRules::pickerItems(shortcuts_, chosen)) {
    // count() is read before the entry is added, so it is the index the entry is about to get.
    // With the entries No Shortcut, A, B and chosen B, it is 2 when B comes up, and 2 is selected.
    // Without a choice no entry matches and index 0, "No Shortcut", stays selected.
    if (item.name && item.name == chosen) selected = picker->count();
    picker->addItem(QString::fromStdString(item.text),
                    item.name ? QVariant(QString::fromStdString(*item.name)) : QVariant());
  }
  picker->setCurrentIndex(selected);
}

void NotificationsTab::refresh() {
  const bool tray = *settingsModel_.hasTray;
  // A desktop without a tray shows the standing panel from the window instead: the switch shows
  // off and cannot be flipped (the trader's choice stays stored for a desktop with a tray), and
  // the row says where, rather than promising a tray item that cannot appear.
  menuBar_->show(*settingsModel_.menuBar, tray);
  if (auto* where = menuBar_->detail()) {
    where->setText(qtext(tray ? L10n("Appears when you follow a rule.")
                              : L10n("This desktop has no tray: open today's standing from the toolbar or "
                                     "the Window menu.")));
  }
  // Set again on each refresh because hasTray is observed and can change while the page is open;
  // the two texts differ in where a token is pasted.
  keepLooks_->about()->setExplanation(qtext(
      tray ? L10n("Tokens you copy, paste in the tray, check with a Shortcut or on your iPhone, or keep open in a "
                  "browser for 10 seconds. Vornacle compares the tokens you didn't buy against the ones you did. The "
                  "list stays on your devices; only the token address goes to price sources. You can clear it "
                  "anytime.")
           : L10n("Tokens you copy, paste in the standing panel, check with a Shortcut or on your iPhone, or keep "
                  "open in a browser for 10 seconds. Vornacle compares the tokens you didn't buy against the ones you "
                  "did. The list stays on your devices; only the token address goes to price sources. You can clear "
                  "it anytime.")));
  login_->show(NotificationsTabRules::loginOn(loginStatus_), true);
  const auto detail = NotificationsTabRules::loginDetail(loginStatus_, loginFailure_);
  if (loginDetail_) {
    loginDetail_->setText(detail ? qtext(*detail) : QString());
    // Waiting for approval is a normal step and gets the muted tint. Any other text in this line
    // is a failure and gets the loss tint.
    loginDetail_->setTint(loginStatus_ == LoginItem::Status::requiresApproval ? PaletteColor::muted : PaletteColor::loss);
    loginDetail_->setVisible(detail.has_value());
  }

  const bool denied = *settingsModel_.notifyDenied;
  notifications_->setHeader({L10n("Notifications"),
                             // Refused here means the desktop runs no notification service:
                             // there is no setting to turn on, and the pill says what is missing.
                             denied ? std::optional(L10n("No notification service")) : std::nullopt, true});
  notify_->show(*settingsModel_.notify, true);
  askTags_->show(*notesModel_.askTags, true);
  // Only a desktop that has a place for notification settings gets the button to it.
  openSettings_->setVisible(denied && notificationSettings());

  clipboard_->show(*settingsModel_.watchClipboard, true);
  keepLooks_->show(*positionsModel_.keepLooks, true);
  // The button outlasts the switch while there is something to delete: with keepLooks off and
  // three tokens in the list it stays visible, and it goes once the list is empty too.
  deleteLooks_->setVisible(*positionsModel_.keepLooks || !positionsModel_.lookList->empty());
  examine_->show(*dayModel_.examine, true);
  // Unlike the button for checked tokens, this one depends on the switch alone and hides as soon
  // as it is off.
  deletePulses_->setVisible(*dayModel_.examine);
  sealOutside_->show(*sealsModel_.sealOutside, true);
  cardOnPages_->show(*settingsModel_.cardOnPages, true);
  // The stored choice is passed even where the keys are not to be had; hotKeysHeld_ decides
  // whether the switch can be used.
  hotKeys_->show(*settingsModel_.hotKeys, hotKeysHeld_);
  askThesis_->show(*settingsModel_.askThesis, true);
  session_->show(*settingsModel_.sessionHUD, true);

  // Refilled on every refresh, since the listed names and the stored choice can each have changed
  // since the last one.
  fillPicker(stopPicker_, *dayModel_.stopShortcut);
  fillPicker(endPicker_, *dayModel_.endShortcut);
}

}  // namespace qx::app
