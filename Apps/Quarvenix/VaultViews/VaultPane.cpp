/*
 * Shows the vault pane: a form to name a vault while none is stored, and otherwise the stored
 * vault with its daily limit, the request to sign elsewhere and the money drawn from it. Input is
 * kept in members (kind, network, address, wallet, wanted limit), so rebuild can throw away all
 * widgets and draw them again from those members and the models. Model changes and most handlers
 * go through scheduleRebuild, which joins several into one redraw on the next turn of the event
 * loop. Reading a Safe runs on a worker, and its outcome returns to the main queue, where after
 * folds it into readState_.
 */
#include "VaultViews/VaultPane.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

#include "Charts/MoneyCard.h"
#include "DataSources/DataSources.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Vault/VaultModel.h"
#include "Sample/Sample.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"
#include "VaultViews/FirewallSection.h"
#include "VaultViews/VaultPaneRules.h"
#include "VaultViews/VaultParts.h"

namespace qx::app {

namespace {
namespace vault_pane {

/// The roles of the pane's texts: size, weight and colour.
enum class Role { lead, title, label, figure, limit, note, warning, overrun, failure, verdict };

// Plain values without a theme lookup: the tint is a palette name, so the label that receives it
// can resolve the colour itself.
struct RoleLook {
  double size;
  QFont::Weight weight;
  PaletteColor tint;
};

// Several roles share a look, such as warning and failure; they stay apart so that one can change
// without the other.
RoleLook look(Role role) {
  switch (role) {
    case Role::lead: return {12.5, QFont::Normal, PaletteColor::body};
    case Role::title: return {13, QFont::DemiBold, PaletteColor::ink};
    case Role::label: return {12, QFont::DemiBold, PaletteColor::body};
    case Role::figure: return {13, QFont::Normal, PaletteColor::ink};
    case Role::limit: return {13, QFont::DemiBold, PaletteColor::ink};
    case Role::note: return {12, QFont::Normal, PaletteColor::muted};
    case Role::warning: return {12, QFont::Normal, PaletteColor::lossInk};
    case Role::overrun: return {13, QFont::Normal, PaletteColor::lossInk};
    case Role::failure: return {12, QFont::Normal, PaletteColor::lossInk};
    case Role::verdict: return {13, QFont::DemiBold, PaletteColor::ink};
  }
  // Only a value outside the enum gets here. A new role needs its own case above, or it takes this
  // look silently.
  return {12, QFont::Normal, PaletteColor::body};
}

// Made selectable, unlike a plain label, so that the trader can copy figures and error sentences
// out of the pane.
ThemedLabel* roleText(const std::string& text, Role role, QWidget* parent) {
  const RoleLook l = look(role);
  auto* label = plainLabel(text, l.size, l.weight, l.tint, parent, true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QHBoxLayout* paneRow(QWidget* widget, int spacing) {
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

/// A fixed-width text in its tint, wrapping and selectable: one line of a Safe call.
ThemedLabel* callText(const std::string& text, double size, PaletteColor tint, QWidget* parent) {
  auto* label = plainLabel(text, size, QFont::Normal, tint, parent, true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  VaultParts::keepMonospaced(label);
  return label;
}

// Read at each drawing, so small buttons take the current zoom step after a rebuild.
ControlSize paneSmall() { return shifted(ControlSize::small, zoomStep()); }

/// The program's save panel: a sheet on the window's host, or a window of its own.
void openSavePanel(QWidget* near, std::function<void(std::optional<std::filesystem::path>)> chosen) {
  // There may be no host. The panel then belongs to the widget given and blocks the whole
  // application, because there is no window for it to be a sheet on.
  QWidget* host = WindowSheet::host();
  auto* dialog = new QFileDialog(host ? host : near);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  dialog->setDefaultSuffix(QStringLiteral("json"));
  // The name is passed with its length, so it need not end in a zero byte.
  dialog->selectFile(QString::fromUtf8(VaultPaneRules::fileName.data(),
                                       static_cast<qsizetype>(VaultPaneRules::fileName.size())));
  // The dialog frees itself on closing. It has to live on the heap, as open returns at once and
  // the answer comes later.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(host ? Qt::WindowModal : Qt::ApplicationModal);
  // Both handlers share this flag through the pointer; a plain bool captured by value would give
  // each its own. It ensures that a chosen file is not followed by a second answer saying that
  // nothing was chosen.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen, answered](const QString& file) {
    *answered = true;
    chosen(std::filesystem::path(file.toStdString()));
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [chosen, answered] {
    // A cancelled panel answers too, with no path, so the caller can tell it from a file.
    if (!*answered) chosen(std::nullopt);
  });
  dialog->open();
}

}  // namespace vault_pane
}  // namespace

using namespace vault_pane;

// Works out the next state from the last one and one outcome and touches no member, so it can be
// tried without a chain or a window. A successful read replaces everything, which also clears an
// older failure.
VaultPane::ReadState VaultPane::after(const ReadState& before, const ReadOutcome& outcome) {
  if (const auto* state = std::get_if<std::optional<VaultRequests::SafeState>>(&outcome)) {
    return {*state, false, std::nullopt};
  }
  try {
    // Throwing the stored exception again is the way to sort it by type, since an exception_ptr
    // does not tell what it holds.
    std::rethrow_exception(std::get<std::exception_ptr>(outcome));
  } catch (const VaultRequests::NotASafe& error) {
    // The address is known not to be a Safe, so an earlier reading is dropped as well. Handlers
    // are tried in order, and this specific one stands before the general one.
    return {std::nullopt, true, std::string(error.what())};
  } catch (const std::exception& error) {
    // Any other failure says nothing about the Safe, so the last reading stays: a Safe read before
    // and then a lost connection gives the old limits plus the failure sentence.
    ReadState next = before;
    next.failure = VaultPaneRules::readFailure(error);
    return next;
  } catch (...) {
    // Something thrown that is no std::exception has no text of its own; it is wrapped so that
    // readFailure can word it like the others.
    ReadState next = before;
    next.failure = VaultPaneRules::readFailure(std::runtime_error(L10n("An unknown error occurred.")));
    return next;
  }
}

VaultPane::SavePanel& VaultPane::savePanel() {
  // One panel function for the whole program, made at the first call. The reference lets a caller
  // put another function in its place, and save picks that up at its next call.
  static SavePanel panel = openSavePanel;
  return panel;
}

// Without a firewall of its own the pane falls back to the one in the vault model, if that has
// one; rebuild makes the choice.
VaultPane::VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel,
                     SettingsModel& settingsModel, QWidget* parent)
    : VaultPane(published, rulesModel, vaultModel, settingsModel, nullptr, parent) {}

VaultPane::VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel,
                     SettingsModel& settingsModel, FirewallModel& firewall, QWidget* parent)
    : VaultPane(published, rulesModel, vaultModel, settingsModel, &firewall, parent) {}

// Both public forms end here, the pointer telling them apart. The models are held by reference and
// must outlive the pane.
VaultPane::VaultPane(const Published& published, RulesModel& rulesModel, VaultModel& vaultModel,
                     SettingsModel& settingsModel, FirewallModel* firewall, QWidget* parent)
    : QScrollArea(parent),
      published_(published),
      rulesModel_(rulesModel),
      vaultModel_(vaultModel),
      settingsModel_(settingsModel),
      firewall_(firewall) {
  setObjectName("vault-pane");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(640);
  // A scroll area paints its content on the viewport, which needs the palette too; the area's own
  // would not be enough by itself.
  const auto fillGround = [this] {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
    setPalette(palette);
    viewport()->setPalette(palette);
  };
  fillGround();
  connect(&Theme::shared(), &Theme::changed, this, fillGround);
  viewport()->setAutoFillBackground(true);

  // Network before wallet: the first wallet is looked up among those of the chosen network.
  network_ = VaultPaneRules::openingNetwork(*published_.wallets);
  trading_ = VaultPaneRules::firstTrading(*published_.wallets, network_);
  // Subscriptions only queue a redraw, so a change that touches several of these values draws the
  // pane once.
  const auto redraw = [this] { scheduleRebuild(); };
  watching_.push_back(vaultModel_.vault.subscribe(redraw));
  watching_.push_back(published_.wallets.subscribe(redraw));
  watching_.push_back(rulesModel_.adopted.subscribe(redraw));
  watching_.push_back(published_.review.subscribe(redraw));
  // The first drawing is direct, so the pane has its content as soon as it exists.
  rebuild();
}

VaultPane::~VaultPane() = default;

bool VaultPane::sample() const { return published_.showsSample(); }

void VaultPane::showEvent(QShowEvent* event) {
  QScrollArea::showEvent(event);
  // A raise whose 48 hours have passed is stored as the limit when the trader comes back.
  vaultModel_.settleVault();
}

void VaultPane::scheduleRebuild() {
  // While one redraw waits, further requests are dropped; they lose nothing, because rebuild reads
  // the state at the time it runs. Three changes in one handler give one redraw.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QPointer<VaultPane> self(this);
  // Queued even on the same thread. Handlers of buttons inside the content can therefore ask for a
  // redraw and still finish before their button is replaced.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->rebuildQueued_ = false;
        self->rebuild();
      },
      Qt::QueuedConnection);
}

void VaultPane::rebuild() {
  // Lowered before the drawing, so that a change made during it can queue another pass.
  rebuildQueued_ = false;
  // All of these point into the content about to be replaced. Only the parts drawn this time set
  // them again, so each use elsewhere has to allow for null.
  kindPicker_ = nullptr;
  networkPicker_ = walletPicker_ = nullptr;
  addressField_ = limitField_ = nullptr;
  setVault_ = remove_ = setLimit_ = usePlan_ = save_ = read_ = nullptr;

  auto* content = new QWidget;
  // Left unfilled, so the ground colour of the viewport shows between the cards.
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(20);

  auto* header = new QWidget(content);
  auto* headerRow = paneRow(header, 4);
  headerRow->addWidget(
      roleText(L10n("A vault holds the money that you do not trade with today."), Role::lead, header), 1);
  headerRow->addWidget(
      new AboutButton(qtext(L10n("A vault is a multisig wallet that holds the money that you do not trade with "
                                 "today. It gives your trading wallet a limit for each day. Vornacle has no key to "
                                 "the vault and signs nothing: it calculates the limit from your rules and prepares "
                                 "the request. You sign the request in the app of the vault.")),
                      nullptr, header),
      0, Qt::AlignTop);
  column->addWidget(header);

  if (const auto& stored = *vaultModel_.vault) {
    // The vault is drawn as it stands at this moment, so a raise that has come due shows as the
    // limit even if it is not stored yet. The result is a temporary that ends with this call,
    // which is why the handlers below keep copies.
    current(AllowanceVault::due(*stored, published_.now()), column, content);
  } else {
    // Wallets may have arrived since the last drawing. A wallet that is already chosen is left
    // alone.
    if (trading_.empty()) trading_ = VaultPaneRules::firstTrading(*published_.wallets, network_);
    QVBoxLayout* body = nullptr;
    auto* card = section(L10n("Your vault"), &body, content);
    body->addWidget(setup(card));
    column->addWidget(card);
  }

  // A firewall given to the constructor goes before the one in the vault model. The section is new
  // on each rebuild, so its typed fields and its copied command start afresh.
  if (firewall_)
    column->addWidget(new FirewallSection(*firewall_, false, content));
  else if (vaultModel_.firewall)
    column->addWidget(new FirewallSection(*vaultModel_.firewall, sample(), content));
  column->addStretch(1);

  // Both steps are needed: setWidget deletes the widget it replaces at once, and that could hold
  // the button whose click is still running. takeWidget gets the old content out first, and
  // deleteLater removes it once control is back in the event loop.
  if (content_) content_->deleteLater();
  takeWidget();
  content_ = content;
  setWidget(content);
  // The buttons were made enabled; these two calls set them to match the text kept in the members.
  refreshSetVault();
  refreshSetLimit();
}

// Gives back two things: the whole block, for the caller to place, and through content the layout
// inside the card, for the caller to fill. Widgets put in that layout are adopted by the inner
// widget, whatever parent they were made with.
QWidget* VaultPane::section(const std::string& title, QVBoxLayout** content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = VaultParts::column(box, 8);
  auto* heading = roleText(title, Role::title, box);
  heading->setContentsMargins(4, 0, 4, 0);
  heading->setAccessibleDescription(QStringLiteral("heading"));
  column->addWidget(heading);
  auto* card = new Card(12, 14, box);
  auto* inner = new QWidget(card);
  *content = VaultParts::column(inner, 10);
  card->body()->addWidget(inner);
  column->addWidget(card);
  return box;
}

QWidget* VaultPane::line(const std::string& title, const std::string& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = paneRow(row, 10);
  // Title and value are built apart, as they behave differently when the row is narrow.
  const RoleLook l = look(Role::label);
  // Only the value keeps to one line; a long title wraps in its column.
  auto* name = plainLabel(title, l.size, l.weight, l.tint, row, true);
  name->setFixedWidth(static_cast<int>(zoomed(110)));
  layout->addWidget(name, 0, Qt::AlignTop);
  auto* shown = new ElidingLabel(qtext(value), 12, QFont::Normal, PaletteColor::ink, row);
  shown->setProperty("qxShortened", QStringLiteral("identifier"));
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  VaultParts::keepMonospaced(shown);
  layout->addWidget(shown, 1, Qt::AlignTop);
  return row;
}

// Fills the form from the members, so a redraw brings back what the trader had chosen and typed.
QWidget* VaultPane::setup(QWidget* parent) {
  auto* form = new QWidget(parent);
  auto* column = VaultParts::column(form, 10);

  // The first text of each item is the key that selectionChanged reports, the second the title
  // shown; the handler below compares keys.
  std::vector<SegmentedTabs::Item> kinds = {{"safe", "Safe", std::nullopt, std::nullopt},
                                            {"squads", "Squads", std::nullopt, std::nullopt}};
  auto* kind = new SegmentedTabs(qtext(L10n("Type")), kinds, kind_ == Vault::Kind::safe ? "safe" : "squads",
                                 SegmentedTabs::Look::rounded, PaletteColor::well, form);
  kind->setFixedWidth(static_cast<int>(zoomed(200)));
  connect(kind, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) {
    chooseKind(value == "squads" ? Vault::Kind::squads : Vault::Kind::safe);
  });
  kindPicker_ = kind;
  column->addWidget(kind);

  // Only a Safe has a choice of network. For Squads the network set by chooseKind stands, and no
  // picker is drawn.
  const auto offered = VaultPaneRules::networks(kind_);
  if (kind_ == Vault::Kind::safe) {
    auto* picker = new QComboBox(form);
    picker->setAccessibleName(qtext(L10n("Network")));
    for (const auto& network : offered) picker->addItem(QString::fromStdString(network.name()));
    for (std::size_t i = 0; i < offered.size(); ++i) {
      if (offered[i].id() == network_.id()) picker->setCurrentIndex(static_cast<int>(i));
    }
    picker->setFixedWidth(static_cast<int>(zoomed(260)));
    // The handler keeps its own copy of the list, so an index always refers to the list the picker
    // was filled from.
    connect(picker, &QComboBox::activated, this, [this, offered](int index) {
      if (index >= 0 && index < static_cast<int>(offered.size())) chooseNetwork(offered[index]);
    });
    networkPicker_ = picker;
    column->addWidget(picker);
  }

  addressField_ = new QLineEdit(form);
  addressField_->setPlaceholderText(qtext(L10n("Address of the vault")));
  addressField_->setText(QString::fromStdString(address_));
  // textEdited reports only what the trader types, not the setText above, so filling the field on
  // a redraw does not look like input. No redraw is asked for here, as it would take the focus
  // away in the middle of a word.
  connect(addressField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    address_ = text.toStdString();
    refreshSetVault();
  });
  column->addWidget(addressField_);

  // Wallets that fit the chosen network. With none there is nothing to pick, and a sentence asks
  // for one in place of the picker.
  const auto choices = VaultPaneRules::wallets(*published_.wallets, network_);
  if (!choices.empty()) {
    auto* picker = new QComboBox(form);
    picker->setAccessibleName(qtext(L10n("Trading wallet")));
    for (const auto& wallet : choices) picker->addItem(QString::fromStdString(wallet.title()));
    for (std::size_t i = 0; i < choices.size(); ++i) {
      if (choices[i].address == trading_) picker->setCurrentIndex(static_cast<int>(i));
    }
    picker->setFixedWidth(static_cast<int>(zoomed(320)));
    connect(picker, &QComboBox::activated, this, [this, choices](int index) {
      // The index is checked before it is used, since a combo box gives -1 for no entry.
      if (index < 0 || index >= static_cast<int>(choices.size())) return;
      // Only the button depends on the wallet, so it is refreshed alone and the form stays as it
      // is.
      trading_ = choices[index].address;
      refreshSetVault();
    });
    walletPicker_ = picker;
    column->addWidget(picker);
  } else {
    column->addWidget(roleText(VaultPaneRules::addWallet(network_), Role::warning, form));
  }

  auto* buttons = new QWidget(form);
  auto* row = paneRow(buttons, 8);
  setVault_ = new AppButton(qtext(L10n("Set Vault")), ButtonKind::ink, ControlSize::regular, buttons);
  connect(setVault_, &QAbstractButton::clicked, this, [this] {
    // The draft is made again at the press from the same members that enabled the button. Storing
    // it changes the vault value, and the subscription then replaces the form with the stored
    // vault.
    if (const auto made = VaultPaneRules::draft(kind_, address_, network_, trading_)) vaultModel_.setVault(made);
  });
  row->addWidget(setVault_);
  row->addStretch(1);
  column->addWidget(buttons);
  return form;
}

void VaultPane::chooseKind(Vault::Kind kind) {
  // Choosing the same kind again must not reach the lines below, which would put the network and
  // the wallet back to the first ones.
  if (kind == kind_) return;
  kind_ = kind;
  // The order is needed: the kind decides the network, and the network decides which wallets are
  // offered. The typed address is kept.
  network_ = VaultPaneRules::firstNetwork(kind_);
  trading_ = VaultPaneRules::firstTrading(*published_.wallets, network_);
  scheduleRebuild();
}

void VaultPane::chooseNetwork(const Network& network) {
  // Compared by id, so choosing the network already set keeps the chosen wallet.
  if (network.id() == network_.id()) return;
  network_ = network;
  trading_ = VaultPaneRules::firstTrading(*published_.wallets, network_);
  scheduleRebuild();
}

void VaultPane::refreshSetVault() {
  // The same draft call decides here and stores on the press, so an enabled button always has
  // something to store. The button is null while a stored vault is shown.
  if (setVault_) setVault_->setEnabled(VaultPaneRules::draft(kind_, address_, network_, trading_).has_value());
}

void VaultPane::refreshSetLimit() {
  // The button exists only when a vault is stored and the pane does not show the sample.
  if (setLimit_) setLimit_->setEnabled(VaultPaneRules::typed(wanted_).has_value());
}

// Puts the cards in order: the vault, its limit, then the request and the money. The last two are
// conditional, as a request needs an amount and the money card needs at least one day.
void VaultPane::current(const Vault& vault, QVBoxLayout* column, QWidget* parent) {
  QVBoxLayout* body = nullptr;
  const std::string title =
      vault.kind == Vault::Kind::squads ? L10n("Squads on Solana") : L10n("Safe on %@", {vault.network.name()});
  auto* card = section(title, &body, parent);
  body->addWidget(line(L10n("Vault"), vault.address, card));
  body->addWidget(line(L10n("Trading wallet"), vault.trading, card));
  if (!sample()) {
    auto* holder = new QWidget(card);
    auto* row = paneRow(holder, 8);
    remove_ = new AppButton(qtext(L10n("Remove Vault")), ButtonKind::edged, paneSmall(), holder);
    connect(remove_, &QAbstractButton::clicked, this, [this] {
      // The reading belongs to the vault being removed. Left in place, it would be compared with
      // the next vault that is set.
      readState_ = {};
      vaultModel_.setVault(std::nullopt);
    });
    row->addWidget(remove_);
    row->addStretch(1);
    body->addWidget(holder);
  }
  column->addWidget(card);
  column->addWidget(limitSection(vault, parent));
  if (vault.limit) column->addWidget(requestSection(vault, *vault.limit, parent));
  if (const auto ups = vaultModel_.topUps(); ups && !ups->days.empty()) column->addWidget(moneySection(parent));
}

// Sets up to four texts side by side: the limit the rules suggest, the float, the limit in force
// and a raise that is waiting. The controls follow only outside the sample.
QWidget* VaultPane::limitSection(const Vault& vault, QWidget* parent) {
  QVBoxLayout* body = nullptr;
  auto* card = section(L10n("Limit for each day"), &body, parent);
  const auto plan = vaultModel_.allowancePlan();
  // The plan may be missing; planText words that case as well, and it is then drawn as a note
  // instead of a figure.
  body->addWidget(roleText(VaultPaneRules::planText(plan), plan ? Role::figure : Role::note, card));
  if (const auto floating = VaultPaneRules::floatText(plan)) body->addWidget(roleText(*floating, Role::note, card));
  if (vault.limit) body->addWidget(roleText(VaultPaneRules::limitText(*vault.limit), Role::limit, card));
  if (vault.raise) {
    body->addWidget(roleText(VaultPaneRules::raiseText(*vault.raise, published_.calendar()), Role::warning, card));
  }
  if (sample()) return card;

  auto* holder = new QWidget(card);
  auto* row = paneRow(holder, 8);
  limitField_ = new QLineEdit(holder);
  limitField_->setPlaceholderText(qtext(L10n("Limit in dollars")));
  limitField_->setFixedWidth(static_cast<int>(zoomed(140)));
  limitField_->setText(QString::fromStdString(wanted_));
  // The text is kept in wanted_, so a redraw caused by something else, such as a new wallet, does
  // not lose a half typed amount.
  connect(limitField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    wanted_ = text.toStdString();
    refreshSetLimit();
  });
  row->addWidget(limitField_);
  setLimit_ = new AppButton(qtext(L10n("Set Limit")), ButtonKind::edged, ControlSize::regular, holder);
  connect(setLimit_, &QAbstractButton::clicked, this, [this] {
    const auto amount = VaultPaneRules::typed(wanted_);
    if (!amount) return;
    // Cleared before the model is told: the redraw that follows fills the field from wanted_ and
    // would otherwise show the amount again.
    wanted_.clear();
    if (limitField_) limitField_->clear();
    vaultModel_.setAllowance(*amount);
  });
  row->addWidget(setLimit_);
  // The plan is opened right below, so offersPlan may answer yes only when there is a plan.
  if (VaultPaneRules::offersPlan(plan, vault.limit)) {
    // Copied out as a number because the plan is local to this method. The button therefore stores
    // the very amount in its title, even if the plan has moved since.
    const double perDay = plan->perDay;
    usePlan_ = new AppButton(qtext(L10n("Use %@", {Display::usd(perDay)})), ButtonKind::edged, ControlSize::regular,
                             holder);
    connect(usePlan_, &QAbstractButton::clicked, this, [this, perDay] { vaultModel_.setAllowance(perDay); });
    row->addWidget(usePlan_);
  }
  row->addStretch(1);
  body->addWidget(holder);
  body->addWidget(roleText(L10n("A decrease starts immediately. An increase starts after 48 hours."), Role::note, card));
  return card;
}

// Draws one of three things: the calls for a Safe, the sentence that the address is no Safe, or
// the values to type into Squads.
QWidget* VaultPane::requestSection(const Vault& vault, double perDay, QWidget* parent) {
  QVBoxLayout* body = nullptr;
  auto* card = section(L10n("Request for the vault"), &body, parent);
  const auto& safe = readState_.safe;
  std::optional<std::vector<VaultRequests::Call>> calls;
  if (vault.kind != Vault::Kind::squads && !readState_.notSafe) {
    // Without a reading both facts are passed as unknown, which is not the same as false;
    // safeCalls can then tell a Safe that was never read from one that lacks the step.
    calls = VaultRequests::safeCalls(vault, perDay, safe ? std::optional(safe->enabled) : std::nullopt,
                                     safe ? std::optional(safe->delegate) : std::nullopt);
  }
  if (calls) {
    for (std::size_t i = 0; i < calls->size(); ++i) {
      auto* item = new QWidget(card);
      auto* lines = VaultParts::column(item, 2);
      // The calls are numbered from 1 for the reader, so index 0 is shown as call 1.
      lines->addWidget(callText(VaultPaneRules::callLine(i + 1, (*calls)[i]), 11.5, PaletteColor::ink, item));
      lines->addWidget(callText(VaultPaneRules::targetLine((*calls)[i]), 11, PaletteColor::muted, item));
      body->addWidget(item);
    }
    auto* holder = new QWidget(card);
    auto* row = paneRow(holder, 8);
    save_ = new AppButton(qtext(L10n("Save File for Safe\u2026")), ButtonKind::edged, ControlSize::regular, holder);
    // Calls, vault and amount are all copied into the handler, so the saved file matches the lines
    // on the screen at the press.
    connect(save_, &QAbstractButton::clicked, this,
            [this, list = *calls, vault, perDay] { save(list, vault, perDay); });
    row->addWidget(save_);
    read_ = new AppButton(qtext(reading_ ? L10n("Reading\u2026") : L10n("Read the Limit from the Chain")),
                          ButtonKind::edged, ControlSize::regular, holder);
    // Off during a read, so that a second does not start, and off for the sample. The method read
    // tests both again.
    read_->setEnabled(!reading_ && !sample());
    connect(read_, &QAbstractButton::clicked, this, [this, vault] { read(vault); });
    row->addWidget(read_);
    row->addStretch(1);
    body->addWidget(holder);
    // Only a reading can tell that the wallet is already known to the Safe; before one, this note
    // is left out.
    if (safe && safe->delegate) {
      body->addWidget(roleText(L10n("The request has no step to add your trading wallet, because the Safe gave it a "
                                    "limit before. If the Safe removed the wallet, add it again in the Safe app first."),
                               Role::note, card));
    }
    body->addWidget(roleText(saved_ ? L10n("Saved. In the Safe app, open Transaction Builder and import the file. The "
                                           "builder shows a warning because the file has no checksum.")
                                    : L10n("In the Safe app, open Transaction Builder and import the file. The limit "
                                           "is in USDC."),
                             Role::note, card));
    if (saveFailure_) body->addWidget(roleText(*saveFailure_, Role::failure, card));
    if (safe) {
      body->addWidget(roleText(VaultPaneRules::comparison(*safe, vault, published_.now()), Role::verdict, card));
    }
    // Can stand under a verdict: after keeps the last good reading when a later one fails, so both
    // the old comparison and the new failure are shown.
    if (readState_.failure) body->addWidget(roleText(*readState_.failure, Role::failure, card));
  } else if (readState_.notSafe && readState_.failure) {
    body->addWidget(roleText(*readState_.failure, Role::failure, card));
  } else if (const auto values = VaultRequests::squadsValues(vault, perDay)) {
    // The fields and values come in the order squadsValues gives them, each on a line of its own
    // that can be copied.
    for (const auto& [field, value] : *values) body->addWidget(line(field, value, card));
    body->addWidget(roleText(L10n("In the Squads app, open Settings and select Add Spending Limit. Enter these values. "
                                  "Vornacle cannot read a Squads limit from the chain."),
                             Role::note, card));
  }
  return card;
}

QWidget* VaultPane::moneySection(QWidget* parent) {
  QVBoxLayout* body = nullptr;
  auto* card = section(L10n("Money from the vault"), &body, parent);
  // Opened below without a test; current calls this method only after it has found top-ups with at
  // least one day.
  const auto ups = vaultModel_.topUps();
  body->addWidget(roleText(VaultPaneRules::todayText(*ups), Role::figure, card));
  if (const auto over = MoneyCard::overrun(*ups, published_.calendar())) {
    body->addWidget(roleText(*over, Role::overrun, card));
  }
  return card;
}

void VaultPane::save(const std::vector<VaultRequests::Call>& calls, const Vault& vault, double perDay) {
  // The content is made before the panel opens, so the file carries the limit and the time of the
  // press, however long the panel stays open.
  const auto file = VaultRequests::safeFile(calls, vault, perDay, published_.now());
  if (!file) return;
  QPointer<VaultPane> self(this);
  savePanel()(this, [self, bytes = *file](std::optional<std::filesystem::path> path) {
    // A cancelled panel changes nothing, so a message from an earlier save stays as it was.
    if (!self || !path) return;
    try {
      // The trader's own file: a rewrite keeps the bits it has, a new one is readable as any.
      AtomicFile::write(*path, bytes, AtomicFile::existingMode(*path).value_or(0644));
      // Both members change together, so a success takes away the last failure and a failure takes
      // back the Saved sentence.
      self->saved_ = true;
      self->saveFailure_.reset();
    } catch (const std::exception& error) {
      self->saved_ = false;
      // Why the request file could not be written
      self->saveFailure_ = L10n("Vornacle cannot save the file. %@", {std::string(error.what())});
    }
    // Reached after success and failure alike; the request card reads the two members when it is
    // drawn.
    self->scheduleRebuild();
  });
}

void VaultPane::read(const Vault& vault) {
  // One read at a time: the flag is tested and set on the GUI thread, so no lock is needed.
  if (reading_ || sample()) return;
  reading_ = true;
  scheduleRebuild();
  // Fetched here and handed to the worker, which then uses only its own copies and no member of
  // the pane.
  const auto sources = settingsModel_.sources();
  QPointer<VaultPane> self(this);
  Workers::run([self, sources, vault] {
    ReadOutcome outcome;
    try {
      outcome = VaultRequests::readSafe(vault, sources->evm);
    } catch (...) {
      // An exception cannot leave the worker by itself, so it travels as a value. Catching
      // everything also ensures that the post below runs; without it reading_ would stay true and
      // the button would stay off.
      outcome = std::current_exception();
    }
    MainQueue::post([self, outcome] {
      // The pane may have been closed during the read. The pointer is tested only here, on the
      // main queue, where widgets are also destroyed.
      if (!self) return;
      // The outcome is joined with the state as it is now, not as it was at the start of the read.
      self->readState_ = after(self->readState_, outcome);
      self->reading_ = false;
      self->scheduleRebuild();
    });
  });
}

// Walks all labels under the content, at every depth and so with those of the firewall section,
// and gives their text as displayed. Empty labels are left out, and before a first drawing the
// list is empty.
std::vector<std::string> VaultPane::texts() const {
  std::vector<std::string> out;
  if (!content_) return out;
  for (const auto* label : content_->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) out.push_back(label->text().toStdString());
  }
  return out;
}

}  // namespace qx::app
