// The lower sections of the Data tab: the public-wallet comparison, the Dune key, the tokens
// left out of the report and the wallets the trader said are not theirs.
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>

#include "Foundation/AssetID.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Settings/DataTab.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Venues/Dune.h"

namespace qx::app {

// ---- Rules ---------------------------------------------------------------------------------

std::string DataTabRules::publicWalletsPill(bool comparePublic) { return comparePublic ? L10n("On") : L10n("Off"); }

// The stored choice survives a missing file: with comparePublic true and hasFile false the result
// is false, and the setting itself is left untouched.
bool DataTabRules::publicSwitchOn(bool hasFile, bool comparePublic) { return hasFile && comparePublic; }

std::string DataTabRules::dunePill(const Connections& draft, const Connections::Environment& env) {
  // The same reading as the key the model will use: the typed key trimmed of every kind of
  // white space, else the environment's variable (present is enough). A draft's text is not
  // a key yet, so it is read through the preview, which makes nothing a secret.
  return draft.previewDune(env) ? L10n("Your Dune key") : L10n("Off");
}

// Picks the largest unit that fits the distance between the two dates, cuts the count to a whole
// number and lets ICU word it. A negative distance lies in the past, a positive one in the future.
std::string DataTabRules::relativeDate(Date at, Date now, std::string_view locale) {
  // A difference that is infinite or not a number counts as 0 and so reads as "now"; otherwise it
  // would spoil the comparisons and the division below.
  const double delta = std::isfinite(at - now) ? at - now : 0;
  struct Step {
    double seconds;
    URelativeDateTimeUnit unit;
  };
  // Each entry is the length of its unit in seconds, a month being 30.4375 days and a year 365.25.
  // The order must stay ascending, because the loop below keeps the last entry that fits.
  static constexpr std::array<Step, 7> steps = {{{1, UDAT_REL_UNIT_SECOND},
                                                  {60, UDAT_REL_UNIT_MINUTE},
                                                  {3'600, UDAT_REL_UNIT_HOUR},
                                                  {86'400, UDAT_REL_UNIT_DAY},
                                                  {604'800, UDAT_REL_UNIT_WEEK},
                                                  {2'629'800, UDAT_REL_UNIT_MONTH},
                                                  {31'557'600, UDAT_REL_UNIT_YEAR}}};
  // Distances under one second match no entry, so they keep this first step and end up with an
  // offset of 0.
  Step step = steps.front();
  for (const auto& next : steps) {
    if (std::abs(delta) >= next.seconds) step = next;
  }
  // Cutting toward zero never overstates the distance: 300 seconds back gives -5 minutes, 36 hours
  // back gives -1.5 and then -1 day ("yesterday"), and 10 days back gives -1 week. Units are
  // elapsed time, not calendar days.
  const double offset = std::trunc(delta / step.seconds);
  UErrorCode status = U_ZERO_ERROR;
  // ICU wants a null-terminated string, which a string_view does not promise, hence the copy. An
  // empty locale means ICU's default one.
  const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(locale).c_str());
  icu::RelativeDateTimeFormatter formatter(where, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
  icu::UnicodeString text;
  // One status covers both the formatter's construction and the formatting, so a failure in either
  // returns an empty string.
  if (U_SUCCESS(status)) formatter.format(offset, step.unit, text, status);
  if (U_FAILURE(status)) return {};
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Only finished pulls use the date; a running one ignores pull.at, pull.count and pull.message.
DataTabRules::PullLine DataTabRules::pullLine(const ControlsPull& pull, Date now, std::string_view locale) {
  switch (pull.state) {
    case ControlsPull::State::running:
      return {"arrow.down.circle", L10n("Fetching comparable tokens from Dune…"), false};
    case ControlsPull::State::added:
      // The count goes in as a number rather than as text, since the inflection markup has to
      // choose between singular and plural from it.
      return {"checkmark.circle",
              Display::inflected("Last pull %@: ^[%lld trade](inflect: true) added.",
                                 {relativeDate(pull.at, now, locale), pull.count}),
              false};
    case ControlsPull::State::failed:
      return {"xmark.circle", L10n("Last pull %@: %@", {relativeDate(pull.at, now, locale), pull.message}), true};
  }
  // Reached only if the state holds none of the values handled above; the line is then blank and
  // not marked as failed.
  return {};
}

std::vector<DataTabRules::RemovedRow> DataTabRules::removedRows(const std::map<std::string, std::string>& leftOut) {
  std::vector<RemovedRow> rows;
  for (const auto& [key, name] : leftOut) {
    RemovedRow row{key, name, std::nullopt};
    // A key that cannot be parsed still yields a row, just without the detail, so the token can be
    // shown again all the same.
    if (const auto asset = AssetID::fromSavedKey(key)) row.detail = asset->network.name() + " · " + asset->shortName();
    rows.push_back(std::move(row));
  }
  // std::string compares by bytes, which for UTF-8 is the order of the characters.
  std::ranges::stable_sort(rows, [](const RemovedRow& a, const RemovedRow& b) {
    // The key settles ties between tokens of the same name. Map keys are unique, so the order is
    // fully determined and stays the same from one rebuild to the next.
    return std::tie(a.name, a.key) < std::tie(b.name, b.key);
  });
  return rows;
}

namespace {

/// A label in the monospaced face at `size` points, kept so when the theme restyles it.
ThemedLabel* monospaced(const std::string& text, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, QFont::Normal, tint, parent);
  // The label is captured as a bare pointer. It is also the context object of the connection
  // below, so Qt drops the connection when the label is destroyed and the lambda cannot run on a
  // dead label.
  const auto apply = [label, size] {
    QFont mono = Theme::ui(size);
    mono.setFamily("monospace");
    mono.setStyleHint(QFont::Monospace);
    label->setFont(mono);
  };
  apply();
  // Runs after the label's own restyle, which sets the proportional face.
  QObject::connect(&Theme::shared(), &Theme::changed, label, apply);
  return label;
}

/// The byte offsets where the characters of a UTF-8 text start.
std::vector<std::size_t> characterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte begins a character.
    // For "é" (C3 A9), C3 masks to C0 and is recorded, while A9 masks to 80 and is skipped.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

}  // namespace

// Cuts at character starts rather than at byte counts, so a multi-byte character is never split.
std::string DataTabRules::shortAddress(std::string_view address) {
  const auto starts = characterStarts(address);
  const std::size_t count = starts.size();
  // starts[6] exists only from seven characters on; up to six, both halves are the whole text.
  // Eight characters "abcdefgh" give "abcdef…cdefgh", and "abc" gives "abc…abc".
  const std::size_t headEnd = count > 6 ? starts[6] : address.size();
  const std::size_t tailStart = count > 6 ? starts[count - 6] : 0;
  return std::string(address.substr(0, headEnd)) + "\u2026" + std::string(address.substr(tailStart));
}

// ---- The sections --------------------------------------------------------------------------

bool DataTab::controlsQueryShipped() { return DuneQueries::id("ev_controls") > 0; }

// Creates the fixed sections once; their changing state is filled in by refreshComparisons.
// Without tokensLikeYours the Dune pointers stay null, and code that uses them has to check first.
void DataTab::buildComparisons(QVBoxLayout* layout, bool tokensLikeYours) {
  public_ = new SettingsSection({L10n("Public wallets")}, layout->parentWidget());
  publicToggle_ = new SettingsToggle(
      L10n("Compare with public wallets"), L10n("Your last 60 days alongside wallets that traded like you"),
      L10n("Vornacle matches your last 60 days against public wallets with similar trading behavior and shows how "
           "they performed over the following 6 months, along with the rule thresholds they used. The wallet dataset "
           "is bundled locally in the app with no addresses, and nothing is sent over the network."),
      public_);
  public_->rows()->addWidget(publicToggle_);
  // Qt emits toggled for changes made from code as well as for clicks. The value goes straight to
  // the settings model, not through the connection draft.
  connect(publicToggle_->control(), &QAbstractButton::toggled, this, [this](bool on) {
    // No write while the population file is missing: the switch is disabled then.
    if (!settingsModel_.offersPublicComparison()) return;
    settingsModel_.comparePublic = on;
  });
  layout->addWidget(public_);

  if (!tokensLikeYours) return;
  dune_ = new SettingsSection({L10n("Tokens like yours")}, layout->parentWidget());
  auto* keyRow = new QHBoxLayout;
  keyRow->setSpacing(8);
  duneField_ = new QLineEdit(dune_);
  duneField_->setAccessibleName(qtext(L10n("Dune key")));
  duneField_->setEchoMode(QLineEdit::Password);
  duneField_->setFont(Theme::ui(13));
  duneField_->setPlaceholderText(qtext(L10n("Paste a Dune key to see the EV of your trades")));
  keyRow->addWidget(duneField_, 1);
  auto* free = new AppButton(symbolGlyph("arrow.up.forward.square").value_or(QString()) + " " + qtext(L10n("Get a Free Key")), ButtonKind::edged,
                             shifted(ControlSize::small, TextZoom::shared().zoomStep()), dune_);
  const std::string page = "https://dune.com/settings/api";
  free->setToolTip(plainToolTip(page));
  // The lambda outlives this function, so it holds its own copy of the address.
  connect(free, &QAbstractButton::clicked, free, [page] { QDesktopServices::openUrl(QUrl(QString::fromStdString(page))); });
  keyRow->addWidget(free);
  dune_->rows()->addLayout(keyRow);
  QString privacy = qtext(L10n(
      "Vornacle sends only the network, buy/sell timestamps, token age bucket, and trade size rounded to one "
      "significant digit (plus pre-buy swap count bucket for tokens under an hour old). No wallet addresses or tokens "
      "are sent, though timestamps and sizes together could potentially help identify a wallet."));
  if (const auto glyph = symbolGlyph("hand.raised")) privacy = *glyph + " " + privacy;
  auto* note = new ThemedLabel(privacy, 12, QFont::Normal, PaletteColor::body, dune_);
  note->setWordWrap(true);
  dune_->rows()->addWidget(note);
  // Starts empty and hidden, and appears once refreshComparisons finds a pull state.
  pull_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::muted, dune_);
  pull_->setWordWrap(true);
  pull_->setHidden(true);
  dune_->rows()->addWidget(pull_);
  // The text is fixed here; refreshComparisons decides only whether it shows.
  duneNotice_ = new ThemedLabel(qtext(DataTabRules::environmentText("DUNE_API_KEY")), 12, QFont::Normal,
                                PaletteColor::muted, dune_);
  dune_->rows()->addWidget(duneNotice_);
  layout->addWidget(dune_);
}

// Brings both sections in line with the settings model, the draft and the last pull state. It
// dereferences public_ unconditionally, so buildComparisons must have run before.
void DataTab::refreshComparisons() {
  const bool hasFile = settingsModel_.offersPublicComparison();
  // A build that ships no population file has no public wallets to offer: the section is left
  // out rather than shown as a switch that can never turn on.
  public_->setHidden(!hasFile);
  public_->setHeader({L10n("Public wallets"), DataTabRules::publicWalletsPill(*settingsModel_.comparePublic)});
  publicToggle_->show(*settingsModel_.comparePublic, hasFile);
  if (dune_) {
    dune_->setHeader(
        {L10n("Tokens like yours"), DataTabRules::dunePill(draft_, env()), false, std::nullopt,
         L10n("For each closed trade, Vornacle pulls up to 30 comparable tokens from Dune (same network, token age, "
              "entry time, and hold duration). Their average return is the trade's EV (expected value). Your PnL "
              "minus EV comes down to token selection, timing, and luck. Each query uses Dune credits from your "
              "account.")});
    duneNotice_->setHidden(!DataTabRules::environmentNotice(draft_.duneKey, "DUNE_API_KEY", env()));
    // The relative date is worked out anew on each pass against the published clock, so the same
    // pull can read differently after a later refresh.
    if (pullState_) {
      const auto line = DataTabRules::pullLine(*pullState_, *published_.clock);
      QString text = qtext(line.text);
      if (const auto glyph = symbolGlyph(line.symbol)) text = *glyph + " " + text;
      pull_->setText(text);
      pull_->setTint(line.failed ? PaletteColor::lossInk : PaletteColor::muted);
    }
    // Without a state the label keeps its old text but is hidden, which is why pullText tests for
    // hiding and not just for text.
    pull_->setHidden(!pullState_);
  }
}

// The state is stored even when the Dune section was not built; the refresh then simply has no
// line to update.
void DataTab::showPull(std::optional<DataTabRules::ControlsPull> pull) {
  pullState_ = std::move(pull);
  refreshComparisons();
}

// isHidden reflects the label's own flag, unlike isVisible, which would also be false while the
// window is not on screen.
QString DataTab::pullText() const { return pull_ && !pull_->isHidden() ? pull_->text() : QString(); }

// Discards both sections and builds them again from the wallets model, so a list that has become
// empty leaves no section and a null pointer.
void DataTab::rebuildLists() {
  // Both lists sit after the last fixed section, removed tokens first.
  for (auto** section : {&removed_, &notMine_}) {
    // Deletion is deferred to the event loop, so a "Show Again" button inside the section can
    // finish delivering its click if a rebuild happens during it. Removing the section from the
    // layout at once keeps it out of the positions used below.
    if (*section) {
      layout_->removeWidget(*section);
      (*section)->hide();
      (*section)->deleteLater();
      *section = nullptr;
    }
  }
  // A hidden section still has its place in the layout, so public_ serves as the anchor even when
  // there is no population file.
  int at = layout_->indexOf(dune_ ? static_cast<QWidget*>(dune_) : public_) + 1;
  const auto button = [](QWidget* parent) {
    return new AppButton(qtext(L10n("Show Again")), ButtonKind::edged,
                         shifted(ControlSize::small, TextZoom::shared().zoomStep()), parent);
  };

  if (!walletsModel_.leftOut->empty()) {
    removed_ = new SettingsSection({L10n("Removed tokens"), std::nullopt, false, std::nullopt, std::nullopt,
                                    L10n("The report doesn't include these tokens. Remove a token you didn't buy.")},
                                   layout_->parentWidget());
    for (const auto& row : DataTabRules::removedRows(*walletsModel_.leftOut)) {
      auto* line = new QWidget(removed_);
      auto* items = new QHBoxLayout(line);
      items->setContentsMargins(0, 0, 0, 0);
      items->setSpacing(10);
      items->addWidget(new ThemedLabel(qtext(row.name), 13, QFont::DemiBold, PaletteColor::ink, line));
      if (row.detail) {
        items->addWidget(monospaced(*row.detail, 12, PaletteColor::muted, line));
      }
      items->addStretch(1);
      items->addSpacing(8);
      auto* again = button(line);
      // All these buttons carry the same text, so the accessible name adds the token's name to
      // tell them apart.
      again->setAccessibleName(qtext(L10n("Show %@ again", {row.name})));
      items->addWidget(again);
      // The key is copied because the rows are a temporary that ends with the loop.
      connect(again, &QAbstractButton::clicked, this, [this, key = row.key] { walletsModel_.showAgain(key); });
      removed_->rows()->addWidget(line);
    }
    // The increment puts the second list after this one; when no tokens are removed, that list
    // takes this position itself.
    layout_->insertWidget(at++, removed_);
  }

  if (!walletsModel_.notMine->empty()) {
    notMine_ = new SettingsSection({L10n("Not your wallets"), std::nullopt, false, std::nullopt, std::nullopt,
                                    L10n("Vornacle won't suggest these wallets. Show a wallet again to bring it back "
                                         "to Needs you.")},
                                   layout_->parentWidget());
    // The set keeps its addresses in byte order, the order of their characters.
    for (const auto& address : *walletsModel_.notMine) {
      auto* line = new QWidget(notMine_);
      auto* items = new QHBoxLayout(line);
      items->setContentsMargins(0, 0, 0, 0);
      items->setSpacing(10);
      auto* text = monospaced(DataTabRules::shortAddress(address), 12.5, PaletteColor::ink, line);
      // The row shows only the shortened form, so the tooltip is where the full address can be
      // read.
      text->setToolTip(plainToolTip(address));
      items->addWidget(text);
      items->addStretch(1);
      items->addSpacing(8);
      auto* again = button(line);
      items->addWidget(again);
      // The address is captured by copy, so the handler does not depend on the set's element,
      // which may be gone once the wallet is no longer marked.
      connect(again, &QAbstractButton::clicked, this, [this, address] { walletsModel_.setNotMine(address, false); });
      notMine_->rows()->addWidget(line);
    }
    layout_->insertWidget(at, notMine_);
  }
}

}  // namespace qx::app
