/*
 * Builds the settings window: the shared section, switch and path widgets, and the tabs around one
 * connection draft. The Data and Second Opinion tabs send edits to edit(), which stores them in
 * `draft_`, shows them in both tabs and lets refreshBar() decide on Save and Revert. save() passes
 * the draft to the model and waits for the answer, while revert() and appeared() take the model's
 * values again. `base_` keeps the model values last seen, so that a change in the model replaces
 * only an untouched draft. fitTab() must follow a change of tab, as the window's height depends on
 * the tab shown.
 */
#include "Settings/SettingsWindow.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "Foundation/L10n.h"
#include "Model/Settings/SettingsModel.h"
#include "Settings/BrowsersTab.h"
#include "Settings/DataTab.h"
#include "Settings/JournalTab.h"
#include "Settings/NotificationsTab.h"
#include "Settings/OpinionTab.h"
#include "Theme/Components.h"
#include "Theme/ScreenFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- Rules ---------------------------------------------------------------------------------

std::optional<int> SettingsRules::tabIndex(std::string_view tab) {
  // A tab's place in `tabs` is also its index in the tab widget, so the constructor must add the
  // pages in that order, with the vault right after them.
  if (const auto at = std::ranges::find(tabs, tab); at != tabs.end()) return static_cast<int>(at - tabs.begin());
  if (tab == vaultTab) return static_cast<int>(tabs.size());
  return std::nullopt;
}

// A stored name that no longer stands for a tab falls back to the first one, as does a missing
// name.
std::string SettingsRules::openingTab(const std::optional<std::string>& stored) {
  if (stored && tabIndex(*stored)) return *stored;
  return std::string(tabs.front());
}

// Compares whole values, so typing a field back to its saved text counts as unchanged.
bool SettingsRules::draftChanged(const Connections& draft, const Connections& saved) { return !(draft == saved); }

SettingsRules::Meter SettingsRules::meter(int read, int total) {
  // The total is made non-negative first, because std::clamp needs a lower bound that is not above
  // the upper one. Read 7 of 5 gives five filled marks and "5 of 5 read"; a total of -1 gives no
  // marks.
  total = std::max(total, 0);
  read = std::clamp(read, 0, total);
  Meter meter;
  for (int i = 0; i < total; ++i) meter.filled.push_back(i < read);
  // How many of some networks Vornacle reads
  meter.text = L10n("%lld of %lld read", {read, total});
  return meter;
}

// ---- Marks and rows ------------------------------------------------------------------------

MeterMarks::MeterMarks(std::vector<bool> filled, QWidget* parent) : QWidget(parent), filled_(std::move(filled)) {
  setAccessibleName({});
  // The size hint depends on zoomed(), so the layout has to ask for it again before the repaint.
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize MeterMarks::sizeHint() const {
  const double width = zoomed(16);
  const auto count = static_cast<double>(filled_.size());
  // Three marks 16 wide with gaps of 3 need 3 * 16 + 2 * 3 = 54. The lower bound of zero keeps an
  // empty meter from getting a width of -3.
  return {static_cast<int>(count * width + std::max(0.0, count - 1) * 3), static_cast<int>(zoomed(6))};
}

void MeterMarks::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double width = zoomed(16);
  const double height = zoomed(6);
  const double top = (this->height() - height) / 2;
  for (std::size_t i = 0; i < filled_.size(); ++i) {
    painter.setBrush(Theme::color(filled_[i] ? PaletteColor::gain : PaletteColor::hairline));
    // Uses the same gap of 3 as sizeHint(); with a width of 16 the marks start at 0, 19 and 38,
    // and the last ends at 54. Both must change together.
    painter.drawRoundedRect(QRectF(static_cast<double>(i) * (width + 3), top, width, height), height / 2, height / 2);
  }
}

SettingsSection::SettingsSection(const Header& header, QWidget* parent) : QWidget(parent) {
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  outer_->setSpacing(6);
  setHeader(header);
  auto* card = new Card(8, 12, this);
  rows_ = card->body();
  rows_->setSpacing(10);
  outer_->addWidget(card);
  // The footer is made only here; a footer in a header given to setHeader() later has no effect.
  if (header.footer) {
    footer_ = new ThemedLabel(qtext(*header.footer), 11.5, QFont::Normal, PaletteColor::muted, this);
    footer_->setWordWrap(true);
    footer_->setContentsMargins(4, 0, 4, 0);
    outer_->addWidget(footer_);
  }
}

// Builds a whole new header row and swaps it for the old one. Pointers to the pill, meter or meter
// text taken earlier belong to the old row and must be fetched again after a call.
void SettingsSection::setHeader(const Header& header) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->setSpacing(4);
  auto* title = new ThemedLabel(qtext(header.title), 13, QFont::DemiBold, PaletteColor::ink, row);
  markAsHeading(title);
  layout->addWidget(title);
  if (header.about) layout->addWidget(new AboutButton(qtext(*header.about), nullptr, row));
  layout->addStretch(1);
  layout->addSpacing(8);
  // Cleared first, so a header without a pill or meter leaves null here and not a pointer into the
  // row about to be deleted.
  pill_ = nullptr;
  meter_ = nullptr;
  meterText_ = nullptr;
  if (header.pill) {
    pill_ = new StatusPill(std::nullopt, qtext(*header.pill), header.bad ? CardTone::loss : CardTone::neutral, 22, row);
    layout->addWidget(pill_);
  }
  if (header.meter) {
    const auto meter = SettingsRules::meter(header.meter->first, header.meter->second);
    meter_ = new MeterMarks(meter.filled, row);
    layout->addWidget(meter_);
    meterText_ = new ThemedLabel(qtext(meter.text), 12, QFont::Normal, PaletteColor::muted, row);
    meterText_->setContentsMargins(6, 0, 0, 0);
    layout->addWidget(meterText_);
  }
  if (header_) {
    // replaceWidget() hands the old layout item to the caller, who must delete it; the widget in
    // it is not deleted with it.
    delete outer_->replaceWidget(header_, row);
    // The old row lives on until the event loop deletes it, so it is hidden to keep it from
    // showing beneath the new one.
    header_->deleteLater();
    header_->hide();
    // A child made after its section came on screen stays hidden until it is shown.
    row->show();
  } else {
    outer_->insertWidget(0, row);
  }
  header_ = row;
}

SettingsToggle::SettingsToggle(const std::string& title, const std::optional<std::string>& detail,
                               const std::optional<std::string>& about, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* label = new QVBoxLayout;
  label->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  title_ = new ThemedLabel(qtext(title), 13, QFont::Normal, PaletteColor::ink, this);
  line->addWidget(title_);
  if (about) {
    about_ = new AboutButton(qtext(*about), nullptr, this);
    line->addWidget(about_);
  }
  line->addStretch(1);
  label->addLayout(line);
  if (detail) {
    detail_ = new ThemedLabel(qtext(*detail), 11.5, QFont::Normal, PaletteColor::muted, this);
    detail_->setWordWrap(true);
    label->addWidget(detail_);
  }
  layout->addLayout(label, 1);
  switch_ = new SettingsSwitch(this);
  switch_->setAccessibleName(qtext(title));
  layout->addWidget(switch_, 0, Qt::AlignVCenter);
}

// Puts a state into the switch without reporting it as the trader's choice. A disabled setting
// shows as off whatever its value: `show(true, false)` leaves the switch unchecked.
void SettingsToggle::show(bool on, bool enabled) {
  // Without the blocker setChecked() would emit its signals, and a refresh from the model would
  // come back as a change.
  const QSignalBlocker quiet(switch_);
  switch_->setChecked(enabled && on);
  switch_->setEnabled(enabled);
  title_->setTint(enabled ? PaletteColor::ink : PaletteColor::muted);
}

MiddlePath::MiddlePath(double size, bool monospace, QWidget* parent)
    : ThemedLabel({}, size, QFont::Normal, PaletteColor::body, parent) {
  if (monospace) {
    QFont mono = font();
    // The style hint lets Qt choose another monospace font where the named family is not
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    setFont(mono);
  }
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A path may contain characters that look like markup; plain text shows them as they are.
  setTextFormat(Qt::PlainText);
  // The label must take the width it is given: with its text's width as a hint, a long path would
  // press on the fixed width of the window, and each new elision would change the hint.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setMinimumWidth(1);
}

// Keeps the full path for path(), the tooltip and the screen reader, while the label's own text is
// the shortened one.
void MiddlePath::setPath(const QString& path) {
  path_ = path;
  setToolTip(plainToolTip(path.toStdString()));
  setAccessibleName(path);
  fit();
}

void MiddlePath::resizeEvent(QResizeEvent* event) {
  ThemedLabel::resizeEvent(event);
  // The elision depends on the width, so it is done again from the full path, which lets a widened
  // label show more.
  fit();
}

void MiddlePath::fit() { setText(QFontMetricsF(font()).elidedText(path_, Qt::ElideMiddle, std::max(1, width()))); }

// ---- The window ----------------------------------------------------------------------------

SettingsWindow::SettingsWindow(SettingsModel& settingsModel, const SettingsTabs& tabs, double dataHeight,
                               std::optional<bool> tokensLikeYours, QWidget* parent)
    : QWidget(parent), settingsModel_(settingsModel) {
  setWindowTitle(qtext(L10n("Settings")));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  layout->addWidget(tabs_);

  data_ = tabs.data([this](const Connections& next) { edit(next); }, tokensLikeYours);
  tabs_->addTab(drafted(data_, dataHeight), qtext(L10n("Data")));
  // drafted() has just appended its buttons, so these are the Data tab's; the lines must stay
  // ahead of the next drafted() call.
  save_ = saves_.back();
  revert_ = reverts_.back();
  opinion_ = tabs.opinion([this](const Connections& next) { edit(next); });
  tabs_->addTab(drafted(opinion_, 480), qtext(L10n("Second Opinion")));
  notifications_ = tabs.notifications();
  // fitTab() recognises a fixed height as the tab's own height and returns to it after a small
  // screen forced less.
  notifications_->setFixedHeight(680);
  tabs_->addTab(notifications_, qtext(L10n("Notifications")));
  journal_ = tabs.journal();
  journal_->setFixedHeight(420);
  tabs_->addTab(journal_, qtext(L10n("Journal")));
  browsers_ = tabs.browsers();
  browsers_->setFixedHeight(680);
  tabs_->addTab(browsers_, qtext(L10n("Browsers")));
  // The vault pane comes after the tabs the window remembers and the command bar offers, so
  // their places stay as stored.
  tabs_->addTab(tabs.vault(), qtext(L10n("Vault")));
  // A screen reader names each tab's scrolling page, which takes the focus to scroll with the
  // keys, by the tab's title.
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* tab = tabs_->widget(i);
    auto areas = tab->findChildren<QScrollArea*>();
    // findChildren() does not include the widget it is called on, so a tab that is itself a scroll
    // area is added by hand.
    if (auto* own = qobject_cast<QScrollArea*>(tab)) areas.prepend(own);
    for (auto* area : areas)
      if (area->accessibleName().isEmpty()) area->setAccessibleName(tabs_->tabText(i));
  }

  const auto restyle = [this] {
    setFixedWidth(static_cast<int>(zoomed(600)));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
    setPalette(palette);
  };
  restyle();
  connect(&Theme::shared(), &Theme::changed, this, restyle);
  // Connected after the pages are added: the first addTab() already changes the current index,
  // which would otherwise overwrite the remembered tab. The vault's index lies past `tabs`, so
  // choosing it refits the window but is not remembered.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    fitTab();
    if (index < 0 || index >= static_cast<int>(SettingsRules::tabs.size())) return;
    settingsModel_.keepSettingsTab(std::string(SettingsRules::tabs[index]));
  });
  // A Save elsewhere (merged values from the phone) changes what the draft compares with;
  // values that come late from the keyring fill the fields the trader has not typed in.
  connections_ = settingsModel_.connections.subscribe([this] {
    // `base_` must still hold the previous values here. If the draft equals them, nothing is typed
    // and the draft follows the model; if it differs, the whole draft stays and only the
    // comparison for Save changes.
    if (!saving_ && !SettingsRules::draftChanged(draft_, base_)) {
      draft_ = *settingsModel_.connections;
      data_->show(draft_);
      opinion_->show(draft_);
    }
    base_ = *settingsModel_.connections;
    refreshBar();
  });
  appeared();
}

SettingsWindow::~SettingsWindow() = default;

// Wraps a tab in a frame with its own Save and Revert bar. The buttons and the note go into lists,
// because both bars act on the one draft and must look the same. The frame has no parent until
// addTab() takes it.
QWidget* SettingsWindow::drafted(QWidget* content, double height) {
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content, 1);

  auto* rule = new QWidget(frame);
  rule->setFixedHeight(1);
  rule->setAutoFillBackground(true);
  layout->addWidget(rule);
  auto* bar = new QWidget(frame);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(20, 12, 20, 12);
  row->setSpacing(8);
  // The secret store of the desktop is its keyring.
  auto* note = new ThemedLabel(qtext(L10n("Keys stay in your keyring")), 12, QFont::Normal, PaletteColor::muted, bar);
  if (const auto lock = symbolGlyph("lock")) note->setText(*lock + " " + note->text());
  row->addWidget(note);
  notes_.push_back(note);
  row->addStretch(1);
  auto* revert = new AppButton(qtext(L10n("Revert")), ButtonKind::edged, ControlSize::regular, bar);
  auto* save = new AppButton(qtext(L10n("Save")), ButtonKind::ink, ControlSize::regular, bar);
  save->setShortcut(QKeySequence(Qt::Key_Return));
  row->addWidget(revert);
  row->addWidget(save);
  layout->addWidget(bar);
  const auto paintRule = [rule] {
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::hairline));
    rule->setPalette(palette);
  };
  paintRule();
  // `rule` is the context object, so the connection ends when the line is destroyed.
  connect(&Theme::shared(), &Theme::changed, rule, paintRule);
  connect(save, &QAbstractButton::clicked, this, &SettingsWindow::save);
  connect(revert, &QAbstractButton::clicked, this, &SettingsWindow::revert);
  saves_.push_back(save);
  reverts_.push_back(revert);
  frame->setFixedHeight(static_cast<int>(height));
  return frame;
}

// Starts the window afresh from the model, dropping edits that were not saved. Runs at the end of
// the constructor and again at each later showing.
void SettingsWindow::appeared() {
  const auto stored = settingsModel_.settingsTab();
  const std::string tab = SettingsRules::openingTab(stored);
  // Replaces a stored name that is no longer valid; when nothing was stored, nothing is written.
  if (stored && *stored != tab) settingsModel_.keepSettingsTab(tab);
  {
    // The blocker keeps this from being stored as a choice of the trader, but also silences the
    // handler that fits the height, hence the fitTab() call below.
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(SettingsRules::tabIndex(tab).value_or(0));
  }
  fitTab();
  draft_ = *settingsModel_.connections;
  base_ = draft_;
  data_->show(draft_);
  opinion_->show(draft_);
  data_->showUnsaved({});
  refreshBar();
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing follows the build, which took the model's values already.
  if (!event->spontaneous() && std::exchange(shownBefore_, true)) appeared();
}

void SettingsWindow::edit(const Connections& draft) {
  // Copied before the tabs are told, since `draft` may refer to the calling tab's own draft, which
  // show() writes to.
  draft_ = draft;
  // Each tab edits its own fields of one draft: the other tab takes the change, so neither
  // hands back a stale copy of the fields it does not show.
  data_->show(draft_);
  opinion_->show(draft_);
  refreshBar();
}

void SettingsWindow::save() {
  // Compares with the model and not with `base_`, as refreshBar() does, so the method and the
  // buttons agree on when there is something to save.
  if (saving_ || !SettingsRules::draftChanged(draft_, *settingsModel_.connections)) return;
  // The keyring is written off the GUI thread; until it answers, Save and Revert wait.
  saving_ = true;
  opinion_->clearCheck();
  refreshBar();
  // The window may be closed before the answer comes; the QPointer is null then, and no member may
  // be touched.
  settingsModel_.apply(draft_, [this, self = QPointer<SettingsWindow>(this)](const Connections::Unsaved& unsaved) {
    if (!self) return;
    saving_ = false;
    // The draft stays as typed: a field the keyring did not save still differs from the
    // saved values, so Save stays offered for it, and its line says why.
    data_->showUnsaved(unsaved);
    const QString where = unsaved.empty() ? qtext(L10n("Keys stay in your keyring"))
                                          : qtext(L10n("Some keys are not saved: the keyring did not take them"));
    for (auto* note : notes_) {
      const auto lock = symbolGlyph(unsaved.empty() ? "lock" : "exclamationmark.triangle");
      note->setText(lock ? *lock + " " + where : where);
      note->setTint(unsaved.empty() ? PaletteColor::muted : PaletteColor::loss);
    }
    // Typing during the save still goes into `draft_`, so the comparison made now offers Save
    // again if the draft differs from the saved values.
    refreshBar();
  });
}

// Fields, examination and unsaved marks go back together, so nothing on the tabs still speaks of
// the dropped draft.
void SettingsWindow::revert() {
  draft_ = *settingsModel_.connections;
  data_->show(draft_);
  opinion_->show(draft_);
  opinion_->clearCheck();
  data_->showUnsaved({});
  refreshBar();
}

std::string SettingsWindow::currentTab() const {
  const int index = tabs_->currentIndex();
  // The vault sits one place after the last entry of `tabs`; an index outside both gives an empty
  // name.
  if (index == static_cast<int>(SettingsRules::tabs.size())) return std::string(SettingsRules::vaultTab);
  if (index < 0 || index > static_cast<int>(SettingsRules::tabs.size())) return {};
  return std::string(SettingsRules::tabs[index]);
}

// An unknown name leaves the current tab alone. The tab shown this way is not stored as the
// trader's choice, because the signal is blocked.
void SettingsWindow::showTab(std::string_view tab) {
  const auto at = SettingsRules::tabIndex(tab);
  if (!at) return;
  {
    const QSignalBlocker quiet(tabs_);
    tabs_->setCurrentIndex(*at);
  }
  fitTab();
}

void SettingsWindow::fitTab() {
  // The window takes the height of the tab shown, not of the tallest one.
  for (int i = 0; i < tabs_->count(); ++i) {
    const auto policy = i == tabs_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    tabs_->widget(i)->setSizePolicy(policy, policy);
  }
  // A tab of a height of its own keeps it where the screen has room, and gives up what the
  // screen lacks where it has not: its content scrolls.
  QWidget* shown = tabs_->currentWidget();
  constexpr const char* kOwnHeight = "qxOwnHeight";
  // Recorded once, before this method first sets a height, since a later reading could find the
  // reduced one. Equal minimum and maximum mean a fixed height; 0 stands for none.
  if (shown && !shown->property(kOwnHeight).isValid())
    shown->setProperty(kOwnHeight, shown->minimumHeight() == shown->maximumHeight() ? shown->maximumHeight() : 0);
  const int own = shown ? shown->property(kOwnHeight).toInt() : 0;
  // Returns to the full height first, so a tab shrunk earlier grows again when there is room.
  if (own > 0) shown->setFixedHeight(own);
  // The tab widget is sized before the window, and both before the height is measured below.
  tabs_->adjustSize();
  adjustSize();
  if (own > 0 && ScreenFit::keepsWindowsOnScreen()) {
    const int most = ScreenFit::inside(ScreenFit::room(*this), ScreenFit::frameOf(*this)).height();
    if (const int over = height() - most; over > 0) {
      // With an own height of 680 and 100 too many, the tab gets 580; with 500 too many it stops
      // at 240. A tab of 200 stays at 200, since the floor is never above its own height.
      shown->setFixedHeight(std::max(own - over, std::min(own, 240)));
      tabs_->adjustSize();
      adjustSize();
    }
  }
}

void SettingsWindow::refreshBar() {
  // Both bars are switched together, and both stay disabled while a save is waiting for its
  // answer.
  const bool changed = !saving_ && SettingsRules::draftChanged(draft_, *settingsModel_.connections);
  for (auto* button : saves_) button->setEnabled(changed);
  for (auto* button : reverts_) button->setEnabled(changed);
}

// One function shared by the whole program, returned by reference so that assigning to the result
// sets it. It is empty until then, and calling an empty std::function throws.
std::function<void()>& SettingsWindow::opener() {
  static std::function<void()> open;
  return open;
}

}  // namespace qx::app
