/*
 * Draws the firewall settings from the state of FirewallModel and turns presses into calls on that
 * model. The constructor builds the lasting frame (header, card, add row), subscribes to the
 * model's values and draws once; a change in one of those values then runs rebuild, which replaces
 * what stands above and below the add row. Results come back by that path: a button calls the
 * model, the model's values change, and the redraw shows them. Choices that must outlive a redraw,
 * such as the copied command and the authentication switch, are kept in members of the section,
 * because the widgets that show them do not last.
 */
#include "VaultViews/FirewallSection.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Calendar.h"
#include "Foundation/Clock.h"
#include "Foundation/Fmt.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/Vault/FirewallModel.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/Switch.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"
#include "Unwind/Unwind.h"
#include "VaultViews/VaultParts.h"

namespace qx::app {
namespace {
namespace firewall_section {

using VaultParts::column;
using VaultParts::keepMonospaced;

/// Blanks are the space and the tab at either end; a line break is no blank.
std::string trimmedBlanks(const std::string& text) {
  // Works by index at both ends: "\t abc " gives a first index of 2 and a last of 4, so 4 - 2 + 1
  // = 3 characters stay.
  const auto first = text.find_first_not_of(" \t");
  // A text of blanks alone, or an empty one, must leave here, because substr at npos throws.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The node text as a URL; none for an empty text or one that does not parse.
std::optional<QUrl> nodeURL(const std::string& text) {
  const std::string trimmed = trimmedBlanks(text);
  if (trimmed.empty()) return std::nullopt;
  // StrictMode refuses a malformed text, where the default mode of QUrl would try to repair it and
  // so accept something the trader did not type.
  QUrl url(QString::fromStdString(trimmed), QUrl::StrictMode);
  // A bare host name parses as a relative path, which counts as valid but has no scheme, so the
  // scheme is asked for separately.
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

/// A key's value: one line, shortened in the middle where its column is too narrow, and
/// selectable so that the trader can copy it.
class KeyValue : public ThemedLabel {
 public:
  // The whole text is kept in full_, because the label's own text becomes the shortened form after
  // a resize. Tooltip and accessible name take the whole text too, so neither depends on the
  // width.
  KeyValue(const std::string& text, QWidget* parent)
      : ThemedLabel(qtext(text), 12, QFont::Normal, PaletteColor::ink, parent), full_(qtext(text)) {
    keepMonospaced(this);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setToolTip(plainToolTip(text));
    setAccessibleName(full_);
  }
  QString full() const { return full_; }
  // Measured on full_ and not on the text shown: a label that had once been shortened would
  // otherwise ask for its short width and never grow back. The 2 extra pixels are the ones
  // resizeEvent takes off again.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(full_))) + 2, static_cast<int>(std::ceil(metrics.height()))};
  }
  // Only the ellipsis has to fit, so a long key cannot force the window to be wide; the layout may
  // squeeze the label down to this.
  QSize minimumSizeHint() const override {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("\u2026")))) + 2,
            static_cast<int>(std::ceil(metrics.height()))};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    ThemedLabel::resizeEvent(event);
    // Starts from full_ each time, so a wider label gets its characters back. With a hint of text
    // width + 2 and 2 taken off here, a label at its preferred width shows the text whole.
    const QString shown = QFontMetricsF(font()).elidedText(full_, Qt::ElideMiddle, event->size().width() - 2);
    // The comparison avoids a needless setText, which would ask for a new layout from inside a
    // resize.
    if (shown != text()) QLabel::setText(shown);
  }

 private:
  QString full_;
};

/// The well at half strength behind one vault's block.
class VaultGround : public QWidget {
 public:
  explicit VaultGround(QWidget* parent) : QWidget(parent) {
    // The colour is read in paintEvent, so a repaint is enough to follow a theme change.
    QObject::connect(&Theme::shared(), &Theme::changed, this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(PaletteColor::well, 0.5));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

// The zoom step is read when a button is made; a button keeps its size until a redraw makes a new
// one.
ControlSize smallShifted() { return shifted(ControlSize::small, zoomStep()); }

ThemedLabel* vaultWrapping(const std::string& text, double size, PaletteColor tint, QWidget* parent,
                      QFont::Weight weight = QFont::Normal) {
  return plainLabel(text, size, weight, tint, parent, true);
}

/// A switch with its title to the right; clicking the title flips it too.
QWidget* switchRow(const std::string& title, const std::string& help, bool on, std::function<void(bool)> changed,
                   QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* toggle = new Switch(row);
  // The start value is set before the signal is connected below, so drawing a switch does not
  // report a change to the model.
  toggle->setChecked(on);
  toggle->setAccessibleName(qtext(title));
  toggle->setToolTip(plainToolTip(help));
  layout->addWidget(toggle, 0, Qt::AlignVCenter);
  auto* label = vaultWrapping(title, 12, PaletteColor::body, row);
  label->setToolTip(plainToolTip(help));
  layout->addWidget(label, 1, Qt::AlignVCenter);
  // The row is the context of the connection, so the callback goes when the row does. Callers
  // capture the section in it, which owns the row through the widget tree.
  QObject::connect(toggle, &QAbstractButton::toggled, row, [changed = std::move(changed)](bool value) { changed(value); });
  return row;
}

// An empty help text leaves the button without a tooltip. Only small buttons follow the zoom step
// through smallShifted.
AppButton* button(const std::string& title, bool small, QWidget* parent, const std::string& help = {}) {
  auto* made = new AppButton(qtext(title), ButtonKind::edged, small ? smallShifted() : ControlSize::regular, parent);
  if (!help.empty()) made->setToolTip(plainToolTip(help));
  return made;
}

std::string when(Date date) { return Fmt::dayTime(date, Calendar::current()); }

/// A block's title with its information button, 4 points apart; the caller adds the rest.
QHBoxLayout* titleRow(QWidget* row, const std::string& title, const std::string& about) {
  // The layout is returned still open at its right end: the caller adds a stretch, and in the main
  // header a status pill after it.
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  auto* label = new ThemedLabel(qtext(title), 13, QFont::DemiBold, PaletteColor::ink, row);
  label->setAccessibleDescription(QStringLiteral("heading"));
  layout->addWidget(label, 0, Qt::AlignVCenter);
  layout->addWidget(new AboutButton(qtext(about), nullptr, row), 0, Qt::AlignVCenter);
  return layout;
}

}  // namespace firewall_section
}  // namespace

using namespace firewall_section;

// The order matters: rebuild and refreshAddRow use the holders, the fields and the add button
// without a null test, so all of them exist before the first signal or subscription can reach
// either method.
FirewallSection::FirewallSection(FirewallModel& firewall, bool sample, QWidget* parent)
    : QWidget(parent), firewall_(firewall), sample_(sample) {
  outer_ = column(this, 8);
  // The header: the title, what the firewall is, and that it runs on test networks only.
  auto* header = new QWidget(this);
  QHBoxLayout* headerLine = titleRow(
      header, L10n("Firewall"),
      L10n("The Firewall is a vault that buys only with the signature of the co-signer on this computer. The vault keeps "
           "the main limits of your rules: the most for each buy, the most each day, and the most open tokens. A "
           "stricter limit starts immediately. A looser limit, and each change to your rules, starts after the delay "
           "of the vault. Your stop pauses the buys of the vault. Mainnet waits for an audit of the vault."));
  // Replaces the zero margins set by titleRow, so that the title stands 4 points in from the edge
  // of the card below.
  headerLine->setContentsMargins(4, 0, 4, 0);
  headerLine->addSpacing(8);
  headerLine->addStretch(1);
  headerLine->addWidget(new StatusPill(std::nullopt, qtext(L10n("Testnet")), CardTone::neutral, 22, header), 0,
                        Qt::AlignVCenter);
  outer_->addWidget(header);

  // The card: the lead, then what moves with the model. The add row lives across redraws
  // (between the keys and the vaults), so that typing keeps its focus while the model changes.
  auto* card = new Card(12, 14, this);
  QVBoxLayout* body = card->body();
  body->setSpacing(10);
  body->addWidget(vaultWrapping(L10n("A vault that buys only with the co-signer on this computer"), 12.5, PaletteColor::body, card));
  top_ = new QWidget(card);
  // Installs the layout that rebuild later empties and refills. The holder and this layout stay
  // for the life of the section; only the widget inside is exchanged.
  column(top_, 10);
  body->addWidget(top_);
  addBlock_ = new QWidget(card);
  auto* addLines = column(addBlock_, 10);
  addRow_ = new QWidget(addBlock_);
  auto* addLine = new QHBoxLayout(addRow_);
  addLine->setContentsMargins(0, 0, 0, 0);
  addLine->setSpacing(8);
  address_ = new QLineEdit(addRow_);
  address_->setPlaceholderText(qtext(L10n("Vault address")));
  address_->setAccessibleName(qtext(L10n("Vault address")));
  node_ = new QLineEdit(addRow_);
  node_->setPlaceholderText(QStringLiteral("https://api.devnet.solana.com"));
  node_->setAccessibleName(qtext(L10n("Node URL")));
  add_ = button(L10n("Add Vault"), false, addRow_);
  addLine->addWidget(address_, 3, Qt::AlignVCenter);
  addLine->addWidget(node_, 2, Qt::AlignVCenter);
  addLine->addWidget(add_, 0, Qt::AlignVCenter);
  addLines->addWidget(addRow_);
  // Starts empty; refreshAddRow gives it a text and shows it only when the model has a problem for
  // the typed address.
  addProblem_ = vaultWrapping("", 12, PaletteColor::lossInk, addBlock_);
  addLines->addWidget(addProblem_);
  body->addWidget(addBlock_);
  bottom_ = new QWidget(card);
  column(bottom_, 10);
  body->addWidget(bottom_);
  outer_->addWidget(card);
  outer_->addStretch(1);
  // Typing refreshes only the add row. A full redraw is not needed, since nothing above or below
  // depends on the two fields.
  connect(address_, &QLineEdit::textChanged, this, [this] { refreshAddRow(); });
  connect(node_, &QLineEdit::textChanged, this, [this] { refreshAddRow(); });
  connect(add_, &QAbstractButton::clicked, this, [this] { pressAdd(); });
  // The fields are plain QLineEdit widgets, so their font is set by hand, once now and again on
  // every theme change.
  const auto fieldFonts = [this] {
    address_->setFont(Theme::ui(12));
    node_->setFont(Theme::ui(12));
  };
  fieldFonts();
  connect(&Theme::shared(), &Theme::changed, this, fieldFonts);

  // Every value that rebuild reads as a published one is subscribed to here. A new value used in a
  // block needs its own line, or the block shows it only after some other change. The
  // subscriptions are kept in a member, so they last as long as the section.
  const auto redraw = [this] { rebuild(); };
  watching_.push_back(firewall_.keys.subscribe(redraw));
  watching_.push_back(firewall_.vaults.subscribe(redraw));
  watching_.push_back(firewall_.states.subscribe(redraw));
  watching_.push_back(firewall_.problems.subscribe(redraw));
  watching_.push_back(firewall_.fileProblem.subscribe(redraw));
  watching_.push_back(firewall_.working.subscribe(redraw));
  watching_.push_back(firewall_.armed.subscribe(redraw));
  watching_.push_back(firewall_.unwinds.subscribe(redraw));
  // Draws the state the model already has, without waiting for a first change.
  rebuild();
}

FirewallSection::~FirewallSection() = default;

// ---- Texts ---------------------------------------------------------------------------------

std::string FirewallSection::coins(UInt128 amount, const std::string& symbol, int decimals) {
  // For display only: a double holds about 15 to 17 significant digits, more than the 4 decimals
  // shown usually need, but not every base unit of a large amount. 250000000000000000 at 18
  // decimals gives 0.25.
  const double value = static_cast<double>(amount) / std::pow(10.0, decimals);
  return Fmt::decimal(value, 4) + " " + symbol;
}

std::string FirewallSection::coins(UInt128 amount, const VaultNetwork& network) {
  return network.isSolana() ? coins(amount, "SOL", 9) : coins(amount, "WETH", 18);
}

// byOwner changes the sentence only for a policy; the other kinds read alike whoever queued them.
std::string FirewallSection::pendingText(const FirewallState::Pending& pending) {
  const std::string eta = when(pending.eta);
  switch (pending.kind) {
    case FirewallKind::policy:
      return pending.byOwner ? L10n("New rules from the owner start at %@.", {eta})
                             : L10n("New rules from this computer start at %@.", {eta});
    case FirewallKind::cosigner: return L10n("A new co-signer starts at %@.", {eta});
    case FirewallKind::keeper: return L10n("A new keeper starts at %@.", {eta});
    case FirewallKind::delay: return L10n("A shorter delay starts at %@.", {eta});
    case FirewallKind::withdraw: return L10n("A withdrawal can run from %@.", {eta});
    case FirewallKind::unpause: return L10n("A shorter pause starts at %@.", {eta});
  }
  // Reached only by a value outside the listed kinds. The switch has no default, so a compiler can
  // warn when a new kind has no sentence.
  return {};
}

std::string FirewallSection::result(const UnwindResult& result) {
  // Without a symbol the first 6 characters of the token stand in; a shorter token is taken whole.
  const std::string name = result.position.symbol.value_or(result.position.token.substr(0, 6));
  const std::string guard = Unwind::text(result.guardTripped);
  // No landing time means that no sale went through, so the sentence gives the number of tries and
  // the comparisons below are left out.
  if (!result.landedAt) {
    return Inflection::inflected("%@: %@. Not sold after ^[%lld try](inflect: true).",
                                 {name, guard, static_cast<long long>(result.tries)});
  }
  // The seconds run from the trip to the landing: tripped at 100.0 and landed at 112.4 gives 12.4.
  std::string out = L10n("%@: %@. Sold %@s after trigger.", {name, guard, Fmt::fixed(*result.landedAt - result.trippedAt, 1)});
  // Needs both numbers, and a quote above 0 because it is the divisor. A quote of 2.0 with 1.96
  // received gives 1.96 / 2.0 - 1 = -0.02, a sale 2% under the quote.
  if (result.quote && result.got && *result.quote > 0)
    out += " " + L10n("%@ against the quote.", {Display::pct(*result.got / *result.quote - 1, true)});
  // The two later prices are measured against the price at the trip, not the price of the sale.
  // Each sentence is added on its own, so a result with only the 5 minute price shows just that
  // one.
  if (result.tripPrice && result.after5)
    out += " " + L10n("5 minutes later: %@.", {Display::pct(*result.after5 / *result.tripPrice - 1, true)});
  if (result.tripPrice && result.after30)
    out += " " + L10n("30 minutes later: %@.", {Display::pct(*result.after30 / *result.tripPrice - 1, true)});
  return out;
}

// ---- Drawing ---------------------------------------------------------------------------------

void FirewallSection::rebuild() {
  // The parts that move with the model are drawn anew into two fresh holders.
  const auto fresh = [](QWidget* holder) {
    // The cast relies on the constructor having given the holder its layout through column.
    auto* layout = static_cast<QVBoxLayout*>(holder->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
      if (QWidget* old = item->widget()) {
        // Hidden at once, because the old widget stays alive until the event loop deletes it and
        // would otherwise be drawn beside its successor.
        old->hide();
        // Not deleted on the spot: a redraw can be caused by a click on a button inside this very
        // widget, whose signal is then still running.
        old->deleteLater();
      }
      // takeAt hands over the layout item, and deleting the item does not delete its widget, so
      // both need their own step.
      delete item;
    }
    // One inner widget holds the whole new content, so the next redraw has a single widget to take
    // out.
    auto* inner = new QWidget(holder);
    layout->addWidget(inner);
    return column(inner, 10);
  };
  QVBoxLayout* top = fresh(top_);
  QVBoxLayout* bottom = fresh(bottom_);
  QWidget* topInner = top->parentWidget();
  QWidget* bottomInner = bottom->parentWidget();

  const auto& problems = *firewall_.problems;
  // The sample counts as having no keys whatever the model holds, which keeps the keys, the add
  // row and the vault blocks out of it.
  const bool keys = !sample_ && firewall_.keys->has_value();
  // The test of keys comes first, as the optional is opened right after it.
  const bool cosigner = keys && (*firewall_.keys)->cosigner.has_value();
  if (sample_) {
    top->addWidget(vaultWrapping(L10n("The sample has no vault."), 12, PaletteColor::muted, topInner));
  } else if (keys) {
    top->addWidget(keysBlock(topInner));
    if (cosigner) top->addWidget(makeBlock(topInner));
    for (const FirewallVault& vault : *firewall_.vaults) bottom->addWidget(vaultBlock(vault, bottomInner));
    if (!firewall_.vaults->empty()) bottom->addWidget(unwindBlock(bottomInner));
  } else {
    auto* show = button(L10n("Show the Keys of the Vault"), true, topInner,
                        L10n("Vornacle reads the keys from your keyring. It makes the keepers if they are not there."));
    // Keys are read only on request here, because loading them can also make the keepers. The
    // redraw comes from the subscription on keys, not from this handler.
    connect(show, &QAbstractButton::clicked, this, [this] { firewall_.loadKeys(); });
    top->addWidget(show, 0, Qt::AlignLeft);
  }
  // Shown with or without loaded keys, so a trouble with the file is seen even while only the
  // button for the keys stands above.
  if (!sample_ && firewall_.fileProblem->has_value()) bottom->addWidget(problem(**firewall_.fileProblem, bottomInner));
  // Problems are filed by vault address; the empty address holds the one that belongs to no vault.
  // refreshAddRow leaves that entry out, so it appears only here.
  if (const auto found = problems.find(""); found != problems.end())
    bottom->addWidget(problem(found->second, bottomInner));
  // An empty holder is hidden, since a visible one would still take its share of the card's
  // spacing.
  top_->setVisible(top->count() > 0);
  bottom_->setVisible(bottom->count() > 0);
  // A vault can be added only once a co-signer exists. Hiding the block keeps the typed text, so
  // it is there when the block returns.
  addBlock_->setVisible(cosigner);
  refreshAddRow();
}

// Runs on every keystroke and at the end of every rebuild, and changes only existing widgets, so
// the cursor stays in its field.
void FirewallSection::refreshAddRow() {
  const bool working = *firewall_.working;
  add_->setText(qtext(working ? L10n("Reading…") : L10n("Add Vault")));
  // Three conditions: no work in progress, an address that is more than blanks, and a node that
  // nodeURL accepts. The placeholder in the node field does not count as text.
  add_->setEnabled(!working && !trimmedBlanks(address_->text().toStdString()).empty() &&
                   nodeURL(node_->text().toStdString()).has_value());
  // The title may have changed its length, so the row has to be measured again.
  add_->updateGeometry();
  // Looked up with the blanks trimmed, the same form pressAdd uses for its own test.
  const auto found = firewall_.problems->find(trimmedBlanks(address_->text().toStdString()));
  // An empty field would find the entry under the empty address, which rebuild already shows
  // below, so that entry is refused.
  const bool shows = found != firewall_.problems->end() && !found->first.empty();
  addProblem_->setText(shows ? qtext(found->second) : QString());
  addProblem_->setVisible(shows);
}

void FirewallSection::pressAdd() {
  // Parsed anew instead of remembered, so the model gets the URL of the text as it stands at the
  // press; without a URL nothing happens.
  const auto url = nodeURL(node_->text().toStdString());
  if (!url) return;
  const std::string typed = address_->text().toStdString();
  // The answer arrives later, and the section may be gone by then, for instance when its pane has
  // redrawn itself. The guarded pointer turns null in that case.
  QPointer<FirewallSection> self(this);
  firewall_.add(typed, url->toString().toStdString(), [self] {
    if (!self) return;
    // A failed add keeps the address so that the trader can correct it; the node stays for
    // the next vault on it.
    const auto& problems = *self->firewall_.problems;
    // Success is read from the absence of a problem under the address now in the field. Clearing
    // the field fires textChanged, so the add button is disabled again by refreshAddRow.
    if (!problems.contains(trimmedBlanks(self->address_->text().toStdString()))) self->address_->clear();
  });
}

QWidget* FirewallSection::line(const std::string& label, const std::string& value, QWidget* parent) const {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* name = new ThemedLabel(qtext(label), 12, QFont::DemiBold, PaletteColor::body, row);
  // The same width in every line lines up the values of all blocks, and it grows with the zoom.
  name->setFixedWidth(static_cast<int>(zoomed(110)));
  layout->addWidget(name, 0, Qt::AlignBaseline);
  layout->addWidget(new KeyValue(value, row), 1, Qt::AlignBaseline);
  return row;
}

QWidget* FirewallSection::problem(const std::string& sentence, QWidget* parent) const {
  return vaultWrapping(sentence, 12, PaletteColor::lossInk, parent);
}

// May be called only when the model has keys, since the optional is opened without a test; rebuild
// makes sure of it. Shows either the finished co-signer or the controls to make one, then both
// keepers.
QWidget* FirewallSection::keysBlock(QWidget* parent) {
  const FirewallModel::Keys& keys = **firewall_.keys;
  auto* block = new QWidget(parent);
  auto* lines = column(block, 10);
  if (keys.cosigner) {
    lines->addWidget(line(L10n("Co-signer"), FirewallModel::hex(*keys.cosigner), block));
    lines->addWidget(vaultWrapping(keys.touchID ? L10n("The co-signer is kept in the keyring of this computer; no secure "
                                                  "hardware holds it. Each buy asks for your authentication.")
                                           : L10n("The co-signer is kept in a keyring of its own, \u201cVornacle "
                                                  "co-signer\u201d, which your desktop locks and unlocks apart from the "
                                                  "keepers\u2019 keyring; no secure hardware holds it. It signs without "
                                                  "asking for your authentication."),
                              12, PaletteColor::muted, block));
  } else {
    // Until the trader chooses, the switch stands at what this desktop can do.
    if (!touchChosen_) touchID_ = keys.presence;
    // The switch is made anew on each redraw, so the choice is written to touchID_ at once.
    // touchChosen_ then stops the next redraw from putting the desktop's default back.
    lines->addWidget(switchRow(L10n("Ask for authentication for each buy"),
                               L10n("With authentication, a person who has the keeper key cannot also get a signature "
                                    "from the co-signer. Without it, the co-signer is kept in a keyring of its own, "
                                    "\u201cVornacle co-signer\u201d, which asks for its own password."),
                               touchID_,
                               [this](bool on) {
                                 touchID_ = on;
                                 touchChosen_ = true;
                               },
                               block));
    auto* make = button(L10n("Make the Co-signer"), false, block);
    // Reads touchID_ at the moment of the press, so a switch flipped after this line was drawn
    // still counts.
    connect(make, &QAbstractButton::clicked, this, [this] { firewall_.makeCosigner(touchID_); });
    lines->addWidget(make, 0, Qt::AlignLeft);
  }
  lines->addWidget(line(L10n("Solana keeper"), keys.solanaKeeper, block));
  lines->addWidget(line(L10n("EVM keeper"), keys.evmKeeper, block));
  lines->addWidget(vaultWrapping(L10n("The keepers send the transactions of the vault and pay their fees. Send a small amount "
                                 "of test coins to each keeper."),
                            12, PaletteColor::muted, block));
  return block;
}

QWidget* FirewallSection::makeBlock(QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* lines = column(block, 10);
  lines->addWidget(vaultWrapping(L10n("To make a vault, run this command with the key file of your own test wallet. That "
                                 "wallet is the owner: it can always sell and take the money out. Vornacle does not keep "
                                 "its key."),
                            12.5, PaletteColor::body, block));
  // One row for each chain, Solana first. A chain for which the model gives no command is skipped
  // without a message.
  for (bool solana : {true, false}) {
    const auto command = firewall_.createCommand(solana);
    if (!command) continue;
    auto* row = new FilledBox(PaletteColor::well, 8, block);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto* text = vaultWrapping(*command, 11, PaletteColor::ink, row);
    keepMonospaced(text);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1, Qt::AlignTop);
    // The button compares commands, not rows: if the command itself changes, for example with new
    // keys, it reads Copy again, as the old text is no longer what would be copied.
    auto* copy = button(copied_ == *command ? L10n("Done") : L10n("Copy"), true, row);
    copy->setAccessibleDescription(qtext(*command));
    // The command is copied into the handler, because the local optional ends with this loop pass.
    connect(copy, &QAbstractButton::clicked, this, [this, line = *command] {
      QClipboard* board = QGuiApplication::clipboard();
      board->clear();
      board->setText(qtext(line));
      // Only one command is remembered, so copying the second takes the Done mark from the first.
      copied_ = line;
      // The other row turns back to Copy.
      QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    layout->addWidget(copy, 0, Qt::AlignTop);
    lines->addWidget(row);
  }
  return block;
}

QWidget* FirewallSection::vaultBlock(const FirewallVault& vault, QWidget* parent) {
  auto* block = new VaultGround(parent);
  // The address as object name makes the block of one vault findable in the widget tree.
  block->setObjectName(qtext(vault.address));
  auto* lines = column(block, 6, 10);
  auto* header = new QWidget(block);
  auto* headerLine = new QHBoxLayout(header);
  headerLine->setContentsMargins(0, 0, 0, 0);
  headerLine->setSpacing(8);
  headerLine->addWidget(new ThemedLabel(qtext(vault.network.name()), 13, QFont::DemiBold, PaletteColor::ink, header), 0,
                        Qt::AlignVCenter);
  headerLine->addStretch(1);
  auto* again = button(L10n("Read Again"), true, header);
  // Takes no vault: the press asks the model for a refresh as a whole, not for this block alone.
  connect(again, &QAbstractButton::clicked, this, [this] { firewall_.refresh(); });
  headerLine->addWidget(again, 0, Qt::AlignVCenter);
  auto* remove = button(L10n("Remove"), true, header,
                        L10n("Vornacle stops using the vault. The vault and its money stay on the chain."));
  // The handler holds its own copy of the vault, because the list this reference points into can
  // change while the block is still shown.
  connect(remove, &QAbstractButton::clicked, this, [this, vault] { firewall_.remove(vault); });
  headerLine->addWidget(remove, 0, Qt::AlignVCenter);
  lines->addWidget(header);
  lines->addWidget(line(L10n("Vault"), vault.address, block));
  // A vault that has not been read yet has no state; its block then shows the address, the buttons
  // and any problem, but no figures.
  if (const auto state = firewall_.states->find(vault.address); state != firewall_.states->end())
    stateLines(lines, state->second, vault, block);
  if (const auto found = firewall_.problems->find(vault.address); found != firewall_.problems->end())
    lines->addWidget(problem(found->second, block));
  return block;
}

void FirewallSection::stateLines(QVBoxLayout* lines, const FirewallState& state, const FirewallVault& vault,
                                 QWidget* parent) {
  // Amounts are stored in base units, and the network of the vault decides the symbol and the
  // decimals for all of them.
  const auto amount = [&](UInt128 value) { return coins(value, vault.network); };
  lines->addWidget(line(L10n("Cash"), amount(state.cash), parent));
  lines->addWidget(line(L10n("For each buy"), amount(state.limits.perBuy), parent));
  // The daily limit joins the amount and the number of buys: 2000000000 base units on Solana and 5
  // buys read "2 SOL, 5 ×".
  lines->addWidget(line(L10n("Each day"), amount(state.limits.perDay) + ", " + std::to_string(state.limits.buysPerDay) +
                                              " \u00D7", parent));
  lines->addWidget(line(L10n("Open tokens"), std::to_string(state.openCount) + " / " + std::to_string(state.limits.open),
                        parent));
  // The hash of the policy in the vault is looked up in the books of this computer; a miss gives
  // the second sentence.
  lines->addWidget(vaultWrapping(firewall_.books().book(state.policyHash)
                                ? L10n("The rules in the vault are kept on this computer.")
                                : L10n("The rules in the vault are not on this computer. The vault buys nothing until a "
                                       "policy from this computer starts."),
                            12, PaletteColor::muted, parent));
  for (const auto& pending : state.pending) lines->addWidget(vaultWrapping(pendingText(pending), 12, PaletteColor::body, parent));
  // The vault's own clock decides whether its pause still holds; the computer's only stands
  // in when the chain gave none.
  const Date vaultTime = state.chainTime.value_or(firewall_.now());
  // A pause that ends exactly at the vault's time counts as over, as the test is strictly greater.
  // While it holds, the sentence takes the place of the stop button, so a second stop is not
  // offered here.
  if (state.pausedUntil && *state.pausedUntil > vaultTime) {
    lines->addWidget(vaultWrapping(L10n("Buys stop until %@.", {when(*state.pausedUntil)}), 12.5, PaletteColor::lossInk, parent,
                              QFont::DemiBold));
  } else {
    auto* stop = button(L10n("Stop Buys for 24 Hours"), true, parent,
                        L10n("The vault stops buys immediately. Only a queued change can start them earlier."));
    // The number is in hours, as the title of the button says.
    connect(stop, &QAbstractButton::clicked, this, [this, vault] { firewall_.pause(vault, 24); });
    lines->addWidget(stop, 0, Qt::AlignLeft);
  }
}

QWidget* FirewallSection::unwindBlock(QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* lines = column(block, 10);
  // Replaces the margins set by column with 4 points above only, which parts the watch from the
  // vault blocks.
  lines->setContentsMargins(0, 4, 0, 0);
  auto* header = new QWidget(block);
  QHBoxLayout* headerLine = titleRow(
      header, L10n("Unwind"),
      L10n("After each buy with the vault, the keeper watches the position. When a line trips, the card counts down 15 "
           "seconds. Then the keeper sells the position into its pool, at the quote less 3% at most. The lines: the "
           "stop and the time of your stamp, the exits of your rules, the pool losing 30% of its cash, the 10 largest "
           "holders selling 20%, and the creator selling. The watch stops when you quit Vornacle or revoke the keeper. "
           "It cannot sell a token that cannot be sold."));
  headerLine->addStretch(1);
  lines->addWidget(header);
  lines->addWidget(vaultWrapping(L10n("The keeper sells a position when one of its lines trips"), 12, PaletteColor::muted, block));
  // The position of the switch is read from the model on each drawing, and a flip is written
  // straight back, so the section keeps no copy of it.
  lines->addWidget(switchRow(L10n("Hard Lock: no veto when a line trips"),
                             L10n("Without Hard Lock, you can hold a position on the countdown, but only under stricter "
                                  "lines: a stop 5% under the price and a sale in 10 minutes."),
                             firewall_.hardLock(), [this](bool on) { firewall_.setHardLock(on); }, block));
  for (const ArmedPosition& position : *firewall_.armed) {
    auto* entry = new QWidget(block);
    auto* entryLines = column(entry, 2);
    entryLines->addWidget(new ThemedLabel(qtext(position.symbol.value_or(position.token)), 12, QFont::DemiBold,
                                          PaletteColor::ink, entry));
    std::string guards;
    // The separator goes before every line but the first, so two guards read "A · B" and a
    // position without guards gives an empty text.
    for (const auto& guard : position.guards) guards += (guards.empty() ? "" : " \u00B7 ") + Unwind::text(guard);
    entryLines->addWidget(vaultWrapping(guards, 12, PaletteColor::body, entry));
    lines->addWidget(entry);
  }
  const auto& results = *firewall_.unwinds;
  // At most 5 results are shown. With none, shown is 0 and the loop does not run, so the unsigned
  // size - 1 below is never worked out for an empty list.
  const std::size_t shown = std::min<std::size_t>(results.size(), 5);
  // Counts back from the end of the list: with 7 results the indexes are 6, 5, 4, 3 and 2.
  for (std::size_t i = 0; i < shown; ++i)
    lines->addWidget(vaultWrapping(result(results[results.size() - 1 - i]), 12, PaletteColor::body, block));
  return block;
}

void FirewallSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as a window restored from the dock; only
  // a show made by the program goes on to load and refresh.
  if (event->spontaneous()) return;
  // With no vault added, nothing reads the keys (which would make keepers) until the trader
  // asks.
  if (sample_ || firewall_.vaults->empty()) return;
  // Keys first, then the states of the vaults; what either one changes reaches the screen through
  // the subscriptions.
  firewall_.loadKeys();
  firewall_.refresh();
}

}  // namespace qx::app
