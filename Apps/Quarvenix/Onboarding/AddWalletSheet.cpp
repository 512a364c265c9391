/*
 * Lets the user type a wallet address or name, looks up names, checks networks for activity and
 * hands the finished wallet to a callback. Typing goes from `AddressField` into the shared
 * `WalletEntry`, whose change callback makes `EntryRunner` start the work that the new text or
 * address needs. Worker threads post their answers back to the GUI thread, where they change the
 * entry again; `changed` then redraws the field and the sheet. `AddWalletPresenter` opens the
 * sheet when the wallets model raises `addingWallet`, and finishing the sheet lowers it again.
 */
#include "Onboarding/AddWalletSheet.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <thread>

#include "DataSources/DataSources.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Onboarding/ReadHelp.h"
#include "Theme/Components.h"
#include "Theme/Marks.h"
#include "Theme/ScreenFit.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// Runs `work` on the GUI thread later, when the entry still exists.
template <typename Work>
void onGuiThread(const std::weak_ptr<WalletEntry>& weak, Work work) {
  // The weak pointer is locked only when the queued call runs, so a worker waiting on a slow
  // answer doesn't keep the entry alive. The entry is read and changed on the GUI thread alone.
  QMetaObject::invokeMethod(
      qApp,
      [weak, work = std::move(work)]() mutable {
        if (auto entry = weak.lock()) work(*entry);
      },
      Qt::QueuedConnection);
}

/// A capsule or rounded rectangle painted behind a label.
class Pill : public QLabel {
 public:
  Pill(double radius, PaletteColor fill, QWidget* parent) : QLabel(parent), radius_(radius), fill_(fill) {
    // Plain text keeps a label from reading characters such as "<" in its text as markup.
    setTextFormat(Qt::PlainText);
  }
  void setFill(PaletteColor fill) {
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The fill goes first, because the base class then draws the text on top of it.
    fillRounded(this, QRectF(rect()), fill_, radius_);
    QLabel::paintEvent(event);
  }

 private:
  double radius_;
  PaletteColor fill_;
};

void tint(QLabel* label, PaletteColor colour, double size, QFont::Weight weight = QFont::Normal) {
  label->setFont(Theme::ui(size, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Theme::color(colour));
  label->setPalette(palette);
}

/// A network chip: the tick box, the name and the activity note on a well-coloured tile.
class Chip : public QAbstractButton {
 public:
  Chip(const Network& network, QWidget* parent) : QAbstractButton(parent), network_(network) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(network.name()));
  }
  // `used` has three states: no value draws no note, true draws "used" and false draws "none". The
  // note changes the width, so the layout is told to ask for the size again.
  void show(bool picked, std::optional<bool> used) {
    picked_ = picked;
    used_ = used;
    setChecked(picked);
    updateGeometry();
    update();
  }
  const Network& network() const { return network_; }
  QSize sizeHint() const override {
    // The sum follows the steps of `paintEvent` and must change with them: 10 at the left, the
    // tick box, 6, the name, then 6 and the note if there is one, and 10 at the right. With a box
    // of 13 and a name of 60 that makes 99, and a note of 30 raises it to 135.
    const QFontMetricsF bold(Theme::ui(13, QFont::DemiBold));
    const QFontMetricsF plain(Theme::ui(13));
    double width = 10 + plain.horizontalAdvance(symbolText("square")) + 6 + bold.horizontalAdvance(QString::fromStdString(network_.name()));
    if (used_) width += 6 + plain.horizontalAdvance(note());
    return {static_cast<int>(std::ceil(width + 10)), static_cast<int>(zoomed(32))};
  }

 protected:
  QString note() const { return used_ ? qtext(*used_ ? L10n("used") : L10n("none")) : QString(); }
  void paintEvent(QPaintEvent*) override {
    fillRounded(this, QRectF(rect()), PaletteColor::well, 9);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 10;
    const auto draw = [&](const QString& text, const QFont& font, PaletteColor colour) {
      painter.setFont(font);
      painter.setPen(Theme::color(colour));
      const QFontMetricsF metrics(font);
      TextFit::draw(painter, QRectF(x, 0, metrics.horizontalAdvance(text) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text,
                    "AddWalletSheet network chip");
      x += metrics.horizontalAdvance(text) + 6;
    };
    // The tick follows `picked_`, not the button's own checked state, so it shows what the entry
    // holds.
    draw(symbolText(picked_ ? "checkmark.square.fill" : "square"), Theme::ui(13), picked_ ? PaletteColor::ink : PaletteColor::muted);
    draw(QString::fromStdString(network_.name()), Theme::ui(13, QFont::DemiBold), PaletteColor::ink);
    if (used_) draw(note(), Theme::ui(13), PaletteColor::muted);
  }

 private:
  Network network_;
  bool picked_ = false;
  std::optional<bool> used_;
};

}  // namespace

// ---- Runner ------------------------------------------------------------------------------------

EntryRunner::EntryRunner(std::shared_ptr<WalletEntry> entry, QObject* parent) : QObject(parent), entry_(std::move(entry)) {
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  // The callback holds a bare `this`, so the destructor has to take it off the entry, which is
  // shared and can outlive the runner.
  entry_->onChange([this] {
    check();
    emit changed();
  });
  // The first check waits for the event loop, which leaves the creator time to connect to
  // `changed` or to call `settle`.
  QMetaObject::invokeMethod(this, [this] { check(); }, Qt::QueuedConnection);
}

EntryRunner::~EntryRunner() {
  // The worker threads are detached and not waited for. A stop request makes them drop their
  // result at their next test.
  lookupStop_.request_stop();
  pickStop_.request_stop();
  entry_->onChange({});
}

// Marks the present text and address as already handled, so the next `check` starts nothing for
// them.
void EntryRunner::settle() {
  lookupKey_ = entry_->text();
  pickKey_ = entry_->walletAddress();
}

void EntryRunner::check() {
  // Starting work can change the entry, and its callback calls this method again. The flag turns
  // that nested call into a no-op.
  if (checking_) return;
  checking_ = true;
  const auto text = entry_->text();
  if (lookupKey_ != text) {
    lookupKey_ = text;
    lookupStop_.request_stop();
    // A stop source stays stopped once asked, so new work needs a fresh one; with the old one its
    // result would be thrown away at once.
    lookupStop_ = {};
    // A lookup still waiting out its pause is cancelled here, so quick typing sends only the last
    // text to the resolver.
    timer_->stop();
    if (auto task = entry_->beginLookup()) startLookup(std::move(*task));
  }
  // The address is read after the lookup part, so a change made by `beginLookup` is handled in
  // this same pass.
  const auto address = entry_->walletAddress();
  if (pickKey_ != address) {
    pickKey_ = address;
    pickStop_.request_stop();
    pickStop_ = {};
    startPick(entry_->beginPick());
  }
  checking_ = false;
}

void EntryRunner::startLookup(WalletEntry::LookupTask task) {
  // The timer is reused, and without this each earlier task would still be connected and run again
  // at the next timeout.
  timer_->disconnect();
  connect(timer_, &QTimer::timeout, this, [this, task] {
    const auto stop = lookupStop_.get_token();
    std::weak_ptr<WalletEntry> weak = entry_;
    // The thread gets its own copies of the resolver, the task and the stop token, so it never
    // touches the runner, which may be gone by the time an answer comes.
    std::thread([weak, task, stop, resolve = entry_->readers().resolve] {
      bool ok = false;
      std::string detail;
      try {
        // A missing resolver takes the same way out as a failed lookup. An exception that left the
        // thread function would end the program, so its text becomes the result instead.
        if (!resolve) throw std::runtime_error(L10n("Vornacle can't look up names right now."));
        detail = resolve(task.name, stop);
        ok = true;
      } catch (const std::exception& error) {
        detail = error.what();
      }
      // A newer text has replaced this one, so its answer is dropped without reaching the entry.
      if (stop.stop_requested()) return;
      onGuiThread(weak, [task, ok, detail](WalletEntry& entry) { entry.finishLookup(task.mark, ok, detail); });
    }).detach();
  });
  timer_->start(pause_);
}

void EntryRunner::startPick(WalletEntry::PickTask task) {
  // With no network to ask, the pick finishes at once and no thread is started.
  if (task.ask.empty()) {
    entry_->finishPick(task.mark);
    return;
  }
  const auto stop = pickStop_.get_token();
  std::weak_ptr<WalletEntry> weak = entry_;
  std::thread([weak, task, stop, activity = entry_->readers().activity] {
    for (const auto& network : task.ask) {
      // Networks are asked one after the other, and without an activity reader each gets an empty
      // answer. Each answer is posted as it arrives, so the chips fill in step by step.
      const auto answer = activity ? activity(task.address, network, stop) : std::nullopt;
      if (stop.stop_requested()) return;
      onGuiThread(weak, [task, network, answer](WalletEntry& entry) { entry.record(task.mark, network, answer); });
    }
    // Queued calls to one receiver run in the order they were posted, so this comes after the last
    // `record`. For two networks the entry sees two records and then the finish.
    onGuiThread(weak, [task](WalletEntry& entry) { entry.finishPick(task.mark); });
  }).detach();
}

// ---- Address field -----------------------------------------------------------------------------

AddressField::AddressField(EntryRunner& runner, double height, const std::string& prompt, std::optional<std::string> icon,
                           std::function<void()> submit, QWidget* trailing, QWidget* parent)
    : QWidget(parent), runner_(runner) {
  // The height also picks the style: above 44 the field gets larger type, margins and corners. The
  // sheet below passes 40 and gets the smaller set.
  const bool large = height > 44;
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(large ? 14 - 6 : 12 - 6, 0, trailing ? 8 - 6 : 12 - 6, 0);
  row->setSpacing(8);
  if (icon) {
    auto* mark = new QLabel(symbolText(*icon), inner);
    tint(mark, PaletteColor::muted, large ? 16 : 14);
    row->addWidget(mark);
  }
  line_ = new QLineEdit(inner);
  line_->setObjectName("addressLine");
  line_->setAccessibleName(qtext(L10n("Address")));
  line_->setPlaceholderText(qtext(prompt));
  QFont mono = Theme::ui(large ? 14.5 : 14);
  mono.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::Monospace);
  line_->setFont(mono);
  line_->setText(QString::fromStdString(runner_.entry().address()));
  line_->setFrame(false);
  QPalette clear = line_->palette();
  clear.setColor(QPalette::Base, Qt::transparent);
  line_->setPalette(clear);
  row->addWidget(line_, 1);
  badge_ = new Pill(-1, PaletteColor::well, inner);
  badge_->setObjectName("addressBadge");
  badge_->setFont(Theme::ui(11.5, QFont::DemiBold));
  badge_->setContentsMargins(8, 0, 8, 0);
  badge_->setFixedHeight(static_cast<int>(zoomed(22)));
  row->addWidget(badge_);
  if (trailing) row->addWidget(trailing);
  inner->setFixedHeight(static_cast<int>(zoomed(height)) - 2 * FieldChrome::kRing - 6);
  chrome_ = new FieldChrome(inner, large ? 13 : 10, false, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(chrome_);
  // `textEdited` reports only the user's own edits, so the `setText` in `refresh` doesn't send the
  // text back to the entry.
  connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) { runner_.entry().setAddress(text.toStdString()); });
  connect(line_, &QLineEdit::returnPressed, this, [submit] {
    if (submit) submit();
  });
  // The focus is watched through the application, and the line is asked again at each change,
  // whichever widget gained or lost it.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { chrome_->setFocused(line_->hasFocus()); });
  connect(&runner_, &EntryRunner::changed, this, &AddressField::refresh);
  refresh();
}

AddressField::~AddressField() {
  // The field's own line gives up the focus as the children go, after this part of the
  // object is gone: the watch must not see that.
  disconnect(focusWatch_);
}

void AddressField::refresh() {
  const auto& entry = runner_.entry();
  const auto text = QString::fromStdString(entry.address());
  // `setText` moves the cursor to the end, so setting equal text would throw it there while the
  // user types in the middle.
  if (line_->text() != text) line_->setText(text);
  const auto badge = entry.badge();
  badge_->setVisible(badge.has_value());
  if (!badge) return;
  QString mark;
  // Resolving is tested before settled, so a running lookup shows the dots and not the tick.
  const bool resolving = entry.lookup() && entry.lookup()->state == WalletEntry::Lookup::State::resolving;
  if (resolving)
    mark = QStringLiteral("\u22EF ");
  else if (entry.settled())
    mark = symbolText("checkmark.circle.fill") + " ";
  badge_->setText(mark + qtext(badge->text));
  // The cast relies on the constructor, which always makes `badge_` as a `Pill`.
  static_cast<Pill*>(badge_)->setFill(badge->ok ? PaletteColor::well : PaletteColor::lossSoft);
  QPalette palette = badge_->palette();
  palette.setColor(QPalette::WindowText, Theme::color(badge->ok ? PaletteColor::body : PaletteColor::lossInk));
  badge_->setPalette(palette);
}

// ---- Sheet -------------------------------------------------------------------------------------

const std::vector<std::string>& AddWalletSheet::names() {
  static const std::vector<std::string> list{"Trading", "Primary", "Hot wallet"};
  return list;
}

AddWalletSheet::AddWalletSheet(std::function<void(const Wallet&)> onAdd, std::shared_ptr<WalletEntry> entry, QWidget* parent)
    : QDialog(parent), onAdd_(std::move(onAdd)) {
  setObjectName("addWalletSheet");
  setWindowTitle(qtext(L10n("Add a wallet")));
  fillGround(this, PaletteColor::surface);
  setFixedWidth(static_cast<int>(zoomed(540)));
  // The runner comes before the widgets, because the field and `refresh` read the entry through
  // it. As a child of the sheet it goes with it, which also stops running work.
  runner_ = new EntryRunner(std::move(entry), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(18);

  auto* heading = new QVBoxLayout;
  heading->setSpacing(4);
  heading->addWidget(new ThemedLabel(qtext(L10n("Add a wallet")), 20, QFont::Bold, PaletteColor::ink, this));
  auto* lead = new ThemedLabel(qtext(L10n("Use a public address or name, never a private key or seed phrase.")), 13,
                               QFont::Normal, PaletteColor::body, this);
  lead->setWordWrap(true);
  heading->addWidget(lead);
  column->addLayout(heading);

  auto* addressBlock = new QVBoxLayout;
  addressBlock->setSpacing(6);
  addressBlock->addWidget(new ThemedLabel(qtext(L10n("Address")), 12.5, QFont::DemiBold, PaletteColor::body, this));
  // Return in the field calls `add` directly, whether or not the button is enabled, so `add` tests
  // the selection itself.
  field_ = new AddressField(*runner_, 40, L10n("0x\u2026, a Solana address, name.eth or name.sol"), std::nullopt,
                            [this] { add(); }, nullptr, this);
  addressBlock->addWidget(field_);
  problem_ = new ThemedLabel({}, 12.5, QFont::Normal, PaletteColor::loss, this);
  problem_->setObjectName("addressProblem");
  problem_->setWordWrap(true);
  addressBlock->addWidget(problem_);
  column->addLayout(addressBlock);

  networks_ = new QWidget(this);
  // This layout starts empty; `refresh` fills and refills it.
  networksLayout_ = new QVBoxLayout(networks_);
  networksLayout_->setContentsMargins(0, 0, 0, 0);
  networksLayout_->setSpacing(8);
  column->addWidget(networks_);

  auto* nameBlock = new QVBoxLayout;
  nameBlock->setSpacing(6);
  auto* nameHeader = new QHBoxLayout;
  nameHeader->setSpacing(6);
  nameHeader->addWidget(new ThemedLabel(qtext(L10n("Name")), 12.5, QFont::DemiBold, PaletteColor::body, this));
  nameHeader->addWidget(new ThemedLabel(qtext(L10n("optional")), 12, QFont::Normal, PaletteColor::muted, this));
  nameHeader->addStretch(1);
  nameBlock->addLayout(nameHeader);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  label_ = new QLineEdit(this);
  label_->setObjectName("walletName");
  label_->setAccessibleName(qtext(L10n("Name")));
  label_->setPlaceholderText(qtext(L10n("Trading")));
  label_->setFont(Theme::ui(13));
  label_->setFixedHeight(static_cast<int>(zoomed(34)) - 2 * FieldChrome::kRing - 6);
  nameRow->addWidget(new FieldChrome(label_, 10, std::nullopt, this), 1);
  for (const auto& name : names()) {
    auto* tile = new Pill(-1, PaletteColor::well, nullptr);
    tile->setText(qtext(name));
    tile->setFont(Theme::ui(12.5));
    tile->setContentsMargins(10, 0, 10, 0);
    tile->setFixedHeight(static_cast<int>(zoomed(28)));
    auto* button = new TileButton(tile, 14, this);
    button->setObjectName(QStringLiteral("nameTile"));
    button->setAccessibleName(qtext(name));
    // A tile replaces whatever name was typed before.
    connect(button, &QAbstractButton::clicked, this, [this, name] { label_->setText(qtext(name)); });
    nameRow->addWidget(button);
  }
  nameBlock->addLayout(nameRow);
  column->addLayout(nameBlock);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* watch = new ThemedLabel(symbolText("eye") + " " + qtext(L10n("Watch-only. Vornacle can't sign transactions or move funds.")),
                                12, QFont::Normal, PaletteColor::muted, this);
  watch->setWordWrap(true);
  buttons->addWidget(watch, 1);
  buttons->addSpacing(8);
  const auto size = shifted(ControlSize::large, zoomStep());
  auto* cancel = new AppButton(qtext(L10n("Cancel")), ButtonKind::edged, size, this);
  cancel->setObjectName("cancel");
  connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  add_ = new AppButton(qtext(L10n("Add and Read")), ButtonKind::ink, size, this);
  add_->setObjectName("addAndRead");
  connect(add_, &QAbstractButton::clicked, this, &AddWalletSheet::add);
  buttons->addWidget(add_);
  column->addLayout(buttons);

  connect(runner_, &EntryRunner::changed, this, &AddWalletSheet::refresh);
  // `changed` comes only with a change of the entry, so the first state has to be drawn by hand.
  refresh();
}

std::shared_ptr<WalletEntry> newEntry(SettingsModel& settingsModel) {
  return std::make_shared<WalletEntry>(EntryReaders::over(settingsModel.sources()));
}

AddWalletSheet* AddWalletSheet::over(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* parent) {
  auto entry = newEntry(settingsModel);
  // The address is set before the sheet is built, so the field starts with it and the runner's
  // first check looks into it.
  if (*walletsModel.walletToAdd) entry->setAddress(**walletsModel.walletToAdd);
  auto* sheet =
      new AddWalletSheet([&walletsModel](const Wallet& wallet) { walletsModel.add(wallet); }, std::move(entry), parent);
  sheet->openSettings = [] { openSettingsWindow(); };
  // `finished` comes after both adding and cancelling, so either way the request and its address
  // are cleared. The lambdas hold the model by reference, so it must outlive the sheet.
  QObject::connect(sheet, &QDialog::finished, sheet, [&walletsModel] {
    walletsModel.addingWallet = false;
    walletsModel.walletToAdd = std::nullopt;
  });
  return sheet;
}

// `refresh` hides the holder and not each chip, and `isVisibleTo` takes hidden parents up to
// `networks_` into account. It also works while the sheet itself isn't on screen.
std::vector<QAbstractButton*> AddWalletSheet::chips() const {
  std::vector<QAbstractButton*> out;
  // Chips of an earlier state are hidden until their deletion comes round.
  for (auto* chip : networks_->findChildren<QAbstractButton*>(QStringLiteral("networkChip")))
    if (chip->isVisibleTo(networks_)) out.push_back(chip);
  return out;
}

void AddWalletSheet::refresh() {
  const auto& entry = runner_->entry();
  const auto problem = entry.problem();
  problem_->setVisible(problem.has_value());
  if (problem) problem_->setText(symbolText("exclamationmark.circle") + " " + qtext(*problem));

  // The networks block is made again for each change: it holds a handful of chips.
  while (auto* item = networksLayout_->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      // Deletion has to wait: a click on a chip toggles the entry, which can lead back here while
      // that chip is still sending its signal. Hiding takes the old widgets out of view until
      // then.
      widget->deleteLater();
    }
    // The hint rows are nested layouts, so their widgets are removed one by one. Deleting the item
    // afterwards deletes the nested layout itself.
    if (auto* layout = item->layout()) {
      while (auto* inner = layout->takeAt(0)) {
        if (auto* w = inner->widget()) {
          w->hide();
          w->deleteLater();
        }
        delete inner;
      }
    }
    delete item;
  }
  const auto choices = entry.choices();
  networks_->setVisible(!choices.empty());
  if (!choices.empty()) {
    const auto family = Network::familyOf(entry.walletAddress());
    networksLayout_->addWidget(new ThemedLabel(
        qtext(family == Network::Family::evm ? L10n("Networks with transactions") : L10n("Network")), 12.5, QFont::DemiBold,
        PaletteColor::body, networks_));
    auto* flowHolder = new QWidget(networks_);
    auto* flow = new FlowLayout(flowHolder, 8);
    for (const auto& network : choices) {
      // A network that isn't available gets no chip, even though it is among the choices.
      if (!entry.available(network)) continue;
      auto* chip = new Chip(network, flowHolder);
      chip->setObjectName("networkChip");
      // A network not in the activity map has no answer yet and shows no note, while one found
      // with false shows "none".
      const auto found = entry.activity().find(network);
      chip->show(entry.picked().contains(network),
                 found == entry.activity().end() ? std::nullopt : std::optional<bool>(found->second));
      // The network is captured by value, because `choices` ends with this call and the chip lives
      // on.
      connect(chip, &QAbstractButton::clicked, this, [this, network] { runner_->entry().toggle(network); });
      flow->addWidget(chip);
    }
    networksLayout_->addWidget(flowHolder);
    if (entry.checking()) {
      auto* detecting = new ThemedLabel(QStringLiteral("\u22EF ") + qtext(L10n("Detecting networks for this address\u2026")),
                                        12, QFont::Normal, PaletteColor::muted, networks_);
      networksLayout_->addWidget(detecting);
    }
    const auto hintRow = [this](const std::string& text, const std::string& button) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      auto* line = new ThemedLabel(qtext(text), 12.5, QFont::Normal, PaletteColor::muted, networks_);
      line->setWordWrap(true);
      row->addWidget(line, 1, Qt::AlignTop);
      auto* open = new AppButton(qtext(button), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), networks_);
      // `openSettings` is read at the click, not when the row is made, because `over` sets it only
      // after the constructor has run.
      connect(open, &QAbstractButton::clicked, this, [this] {
        if (openSettings) openSettings();
      });
      row->addWidget(open, 0, Qt::AlignTop);
      networksLayout_->addLayout(row);
    };
    const auto locked = entry.locked();
    if (!locked.empty()) hintRow(EtherscanPlans::line(locked), L10n("Add Key"));
    // The status reader may be absent, so it is tested before it is called.
    if (family == Network::Family::solana && entry.readers().status && entry.readers().status(Network::solana()).note)
      hintRow(L10n("The public Solana endpoint reads about 1 transaction a second. Vornacle loads your last 7 days first. "
                   "A free RPC URL makes the initial read much faster."),
              L10n("Add an RPC URL"));
  }
  add_->setEnabled(!entry.selected().empty());
  adjustSize();
}

bool AddWalletSheet::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // The rows' wrapping (the chips' flow, the notes) needs a height for the sheet's width that
  // neither the layout's minimum nor a window's adjusted size gives (that stops at two thirds
  // of the screen), and rows added on screen show only from the event loop: each change of
  // the layout sets the height again, or a second row of chips and a note's last line are
  // cut off at the sheet's foot.
  if (event->type() == QEvent::LayoutRequest && isWindow() && layout() && layout()->hasHeightForWidth()) {
    int wanted = layout()->totalHeightForWidth(width());
    // No taller than the screen's free area holds, where the program keeps its windows there.
    if (ScreenFit::keepsWindowsOnScreen())
      wanted = std::min(wanted, ScreenFit::inside(ScreenFit::room(*this), ScreenFit::frameOf(*this)).height());
    // A resize can bring another layout request. Once the height matches, nothing is set again,
    // which ends the cycle.
    if (wanted > 0 && wanted != height()) {
      // The minimum changes before the resize, or the sheet couldn't shrink: going from 520 to
      // 480, an old minimum of 520 would hold it at 520.
      setMinimumHeight(wanted);
      resize(width(), wanted);
      ScreenFit::keepInside(*this);
    }
  }
  return handled;
}

void AddWalletSheet::add() {
  const auto& entry = runner_->entry();
  if (entry.selected().empty()) return;
  const auto wallet = entry.wallet(label_->text().toStdString());
  // If the entry can't make a wallet, the sheet stays open with its input kept.
  if (!wallet) return;
  // The wallet is handed over before `accept`, whose `finished` signal clears the request in the
  // model.
  if (onAdd_) onAdd_(*wallet);
  accept();
}

// ---- Presenter ---------------------------------------------------------------------------------

AddWalletPresenter::AddWalletPresenter(WalletsModel& walletsModel, SettingsModel& settingsModel, QWidget* window)
    : QObject(window), walletsModel_(walletsModel), settingsModel_(settingsModel), window_(window) {
  // The sheet is opened from the event loop, not inside the assignment that raised the flag, so
  // the code making the assignment finishes first.
  watch_ = walletsModel_.addingWallet.subscribe([this] {
    if (*walletsModel_.addingWallet && !sheet_)
      QMetaObject::invokeMethod(
          this, [this] { present(); }, Qt::QueuedConnection);
  });
  // The flag may have been raised before the presenter existed, and the subscription reports only
  // later changes.
  if (*walletsModel_.addingWallet)
    QMetaObject::invokeMethod(
        this, [this] { present(); }, Qt::QueuedConnection);
}

void AddWalletPresenter::present() {
  // Both conditions are tested again, because the flag can drop before the queued call runs, and
  // two queued calls would otherwise open two sheets.
  if (sheet_ || !*walletsModel_.addingWallet) return;
  sheet_ = AddWalletSheet::over(walletsModel_, settingsModel_, window_);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  // The sheet deletes itself after closing, so the pointer must be cleared then, or it would
  // dangle and block the next request.
  connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
  // `open` returns at once and leaves the event loop running, so the outcome arrives through
  // `finished` and not as a return value.
  sheet_->open();
}

}  // namespace qx::app
