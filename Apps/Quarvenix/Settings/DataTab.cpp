/*
 * Edits a draft of the connection settings and shows what that draft would be able to read. Typing
 * goes through typed(), which copies the fields into draft_, calls refresh() and passes the draft
 * to the owner's callback; show() goes the other way and fills the fields from a given draft. The
 * decisions are made in DataTabRules, which needs no widgets, and refresh() turns them into
 * headers, rows and notices. examine() checks the RPC URL on a worker and returns to the main
 * queue with the result, which is shown only while the field still holds the text that was
 * checked.
 */
#include "Settings/DataTab.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/L10n.h"
#include "Foundation/TextTrim.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/Settings/SettingsModel.h"
#include "Model/Wallets/WalletsModel.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// ---- Rules ---------------------------------------------------------------------------------

DataTabRules::Reading DataTabRules::reading(const DataSources& sources) {
  // Puts every EVM network in exactly one tier: 0 is readable now, 1 is covered by a free key, 2
  // is the rest. Availability is tested first, so a network that a free key covers moves to tier 0
  // once it can be read. With seven networks, two readable and two others on the free list, the
  // tiers hold 2, 2 and 3, with readNow 2 and evmCount 7.
  Reading result;
  std::array<std::vector<Network>, 3> tiers;
  for (const auto& network : Network::of(Network::Family::evm)) {
    int tier = 2;
    if (sources.status(network).available) {
      tier = 0;
      ++result.readNow;
    } else if (EVMSource::freeKey().contains(network.id())) {
      tier = 1;
    }
    tiers[static_cast<std::size_t>(tier)].push_back(network);
    ++result.evmCount;
  }
  // Empty tiers are left out so that no row appears without chips. Each entry carries its tier
  // number because its position no longer tells it: if nothing is readable, tier 1 comes first.
  for (int tier = 0; tier < 3; ++tier) {
    if (!tiers[static_cast<std::size_t>(tier)].empty()) result.tiers.push_back({tier, tiers[static_cast<std::size_t>(tier)]});
  }
  // The presence of a note on Solana's status is what counts as being on the public endpoint; the
  // note's text is not looked at.
  result.solanaPublic = sources.status(Network::solana()).note.has_value();
  return result;
}

// Answers the same question for settings that are still being typed, by building the sources from
// the draft. They get no Solana cache, as only their statuses are read here, and the temporary
// preview lasts until the inner call returns.
DataTabRules::Reading DataTabRules::reading(const Connections& draft, const Connections::Environment& env) {
  ReaderSettings readers;
  readers.solanaCache = std::nullopt;
  return reading(*draft.preview(env, readers));
}

// Any tier other than 0 or 1 is treated as the paid one. Another tier would need a branch here, in
// tierSymbol() and in tierHelp(), a larger array and loop bound in reading(), and a tint in
// refresh().
std::string DataTabRules::tierLabel(int tier) {
  if (tier == 0) return L10n("Read now");
  if (tier == 1) return L10n("With a free key");
  return L10n("With a paid plan");
}

// These names are keys for symbolGlyph(). withSymbol() shows the label alone when a name has no
// glyph.
std::string DataTabRules::tierSymbol(int tier) {
  if (tier == 0) return "checkmark.circle.fill";
  if (tier == 1) return "key";
  return "lock";
}

std::string DataTabRules::tierHelp(int tier) {
  if (tier == 0) return L10n("Vornacle reads these networks.");
  if (tier == 1) return L10n("A free Etherscan key covers these networks.");
  return L10n("These networks need a paid Etherscan plan.");
}

// With 7 networks and 2 readable the placeholder offers to read the other 5. Once all are readable
// there is nothing to offer, so it only says that no key is set.
std::string DataTabRules::keyPlaceholder(const Reading& reading) {
  const int unread = reading.evmCount - reading.readNow;
  if (unread > 0) return L10n("Paste a key to read the other %lld", {unread});
  return L10n("Not set");
}

// The field is compared as typed, without trimming, so a single space already hides the notice.
// The variable only has to exist; its value is not examined.
bool DataTabRules::environmentNotice(std::string_view field, std::string_view variable,
                                     const Connections::Environment& env) {
  return field.empty() && env.find(variable) != env.end();
}

std::string DataTabRules::environmentText(std::string_view variable) {
  return L10n("Vornacle uses %@ from the environment.", {variable});
}

// Used both for an address refused before any request and for a check that came back unhealthy, so
// the two read the same.
std::string DataTabRules::refusedText() { return L10n("Vornacle can't connect to this URL."); }

std::string DataTabRules::describe(const EndpointCheck& check) {
  if (!check.healthy) return refusedText();
  // Converting a non-finite or huge double to an integer is undefined, so infinity and NaN become
  // 0 and the rest is held between 0 and 1e12. A rate of 11.6 is shown as 12, and both 0.4 and -3
  // as 0.
  const double rate = std::isfinite(check.perSecond) ? std::clamp(check.perSecond, 0.0, 1e12) : 0.0;
  const auto count = static_cast<long long>(std::round(rate));
  // Stands in for an RPC provider's name
  const std::string name = check.provider ? *check.provider : L10n("This URL");
  if (check.fullHistory)
    return Display::inflected("%@: OK. Reads ~^[%lld transaction](inflect: true)/sec with full history.",
                              {name, count});
  return Display::inflected("%@: OK. Reads ~^[%lld transaction](inflect: true)/sec. Recent history only.",
                            {name, count});
}

// Decides what a press of the examine button would check. `trimmed` is always filled, since
// results are later matched by it; `url` is set only once every test has passed. An empty field
// means the public endpoint, with `trimmed` left empty.
DataTabRules::ExamineTarget DataTabRules::examineTarget(std::string_view field, std::string_view publicURL) {
  ExamineTarget target{std::string(trimWhitespace(field)), std::nullopt};
  // This view may point into target.trimmed, so that string must not change until the URL is
  // copied out at the end.
  const std::string_view url = target.trimmed.empty() ? publicURL : std::string_view(target.trimmed);
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return target;
  std::string scheme(url.substr(0, colon));
  // Only this copy is lowered, so a scheme typed in capitals is accepted while the URL itself
  // keeps its spelling. The lambda takes an unsigned char because std::tolower() is undefined for
  // negative values.
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Only web addresses are examined: anything else (ftp, files, other schemes) is refused
  // before any request.
  if (scheme != "http" && scheme != "https") return target;
  if (SolanaEndpoint::hostOf(url).empty()) return target;
  // Trimming dealt only with the ends, so a space, tab or line break in the middle is caught here,
  // along with other control characters. Bytes above 0x7f pass.
  if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return target;
  target.url = std::string(url);
  return target;
}

std::optional<DataTabRules::ResultLine> DataTabRules::resultLine(
    std::string_view field, const std::optional<std::pair<std::string, EndpointCheck>>& check,
    const std::optional<std::string>& refused) {
  const std::string_view shown = trimWhitespace(field);
  // A result belongs to the text it was made for. Editing the field hides it, and typing the same
  // text again brings it back without a new request. Spaces around the text make no difference,
  // because both sides are trimmed.
  if (check && check->first == shown) return ResultLine{describe(check->second), check->second.healthy};
  if (refused && *refused == shown) return ResultLine{refusedText(), false};
  return std::nullopt;
}

// ---- The tab -------------------------------------------------------------------------------

namespace SettingsParts {

QString withSymbol(std::string_view symbol, const std::string& text) {
  if (const auto glyph = symbolGlyph(symbol)) return *glyph + " " + qtext(text);
  return qtext(text);
}

QLineEdit* field(const std::string& name, bool secret, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setAccessibleName(qtext(name));
  // The echo mode changes only what is drawn; text() still returns the real key, which typed()
  // relies on.
  if (secret) edit->setEchoMode(QLineEdit::Password);
  edit->setFont(Theme::ui(13));
  return edit;
}

/// A small edged button that opens an outside page in the browser.
AppButton* link(const std::string& title, const std::string& address, ButtonKind kind, QWidget* parent) {
  // Only edged links carry the arrow; the quiet ones show the title alone. The tooltip holds the
  // address, so it can be read before the click.
  auto* button = new AppButton(kind == ButtonKind::edged ? withSymbol("arrow.up.forward.square", title) : qtext(title), kind, shifted(ControlSize::small, TextZoom::shared().zoomStep()), parent);
  button->setToolTip(plainToolTip(address));
  // The address is captured by value because the caller's string may be gone by the time of the
  // click. With the button as context, the connection ends when the button is deleted.
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [address] { QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); });
  return button;
}

// Makes `tab` a vertically scrolling page and returns the layout of its content. Callers add their
// sections there and use the layout's parent widget as the parent. The content follows the width
// of the view and there is no horizontal bar, so long texts have to wrap.
QVBoxLayout* scrollingPage(QWidget* tab) {
  auto* outer = new QVBoxLayout(tab);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tab);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  scroll->setWidget(content);
  // QScrollArea::setWidget() turns the content's background filling on, so switching it off has to
  // come after that call, or the content would paint over the window's background.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 16, 20, 16);
  return layout;
}

}  // namespace SettingsParts

using namespace SettingsParts;

namespace {

/// A network chip: its name on a surface capsule with a hairline edge.
class Chip : public QWidget {
 public:
  Chip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // A theme change can alter the font's metrics as well as the colours, so the layout is asked
    // to measure again before the repaint.
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }
  QSize sizeHint() const override {
    // The 18 is 9 of padding on either side of the text. Rounding up keeps the last letter whole:
    // a text 41.2 wide gives 59.2, so the chip is 60 wide.
    const QFontMetricsF metrics(Theme::ui(12));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 18)), static_cast<int>(zoomed(24))};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres and inside the widget;
    // without it half the line would be cut off at the edges. A radius of half the height makes
    // the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.setBrush(Theme::color(PaletteColor::surface));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(Theme::ui(12));
    painter.setPen(Theme::color(PaletteColor::ink));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, text_, "DataTab pill");
  }

 private:
  QString text_;
};

/// One bar of the speed comparison: a well-coloured track and a share of it in `tint`.
class SpeedBar : public QWidget {
 public:
  // `share` is a fraction of the track from 0 to 1. Painting guards only the low end, so a larger
  // value would draw past the track.
  SpeedBar(double share, Tint tint, QWidget* parent) : QWidget(parent), share_(share), tint_(tint) {
    setMinimumWidth(40);
    connect(&Theme::shared(), &Theme::changed, this, [this] {
      updateGeometry();
      update();
    });
  }
  QSize sizeHint() const override { return {120, static_cast<int>(zoomed(6))}; }
  double share() const { return share_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double height = zoomed(6);
    const QRectF track(0, (this->height() - height) / 2, width(), height);
    painter.setBrush(Theme::color(PaletteColor::well));
    painter.drawRoundedRect(track, height / 2, height / 2);
    painter.setBrush(Theme::color(tint_));
    // A small share still shows as a mark at least 4 wide: 0.081 of a 40-wide track is 3.24 and is
    // drawn as 4, while on a 120-wide track it is drawn at its true 9.72.
    painter.drawRoundedRect(QRectF(track.left(), track.top(), std::max(4.0, share_ * track.width()), height), height / 2,
                            height / 2);
  }

 private:
  double share_;
  Tint tint_;
};

ThemedLabel* notice(std::string_view variable, QWidget* parent) {
  return new ThemedLabel(qtext(DataTabRules::environmentText(variable)), 12, QFont::Normal, PaletteColor::muted, parent);
}

}  // namespace

DataTab::DataTab(const Published& published, ReviewModel& reviewModel, WalletsModel& walletsModel,
                 SettingsModel& settingsModel, Edited edited, std::optional<bool> tokensLikeYours, QWidget* parent)
    : QWidget(parent),
      published_(published),
      reviewModel_(reviewModel),
      walletsModel_(walletsModel),
      settingsModel_(settingsModel),
      edited_(std::move(edited)) {
  // The session is made once and reused by each check. examine() asks for another only if this one
  // is null.
  examiner_.session = SolanaEndpoint::checkSession();
  layout_ = scrollingPage(this);
  layout_->setSpacing(18);
  // Both build steps have to come before the table of fields below, which reads the pointers they
  // set.
  buildReading(layout_);
  buildComparisons(layout_, tokensLikeYours.value_or(controlsQueryShipped()));
  layout_->addStretch(1);

  // Ties each field to its section and to the account name under which a failed save is reported
  // in showUnsaved().
  struct Field {
    QLineEdit* edit;
    SettingsSection* section;
    std::string_view account;
  };
  const std::array<Field, 3> fields = {{{keyField_, evm_, Connections::etherscanAccount},
                                        {rpcField_, solana_, Connections::solanaAccount},
                                        {duneField_, dune_, Connections::duneAccount}}};
  for (const auto& [edit, section, account] : fields) {
    // The field and section of a part that was not built are null, and such an entry gets no line.
    if (!edit || !section) continue;
    // The line saying the keyring did not save the field sits right below the field's row.
    auto* line = new ThemedLabel(qtext(L10n("Not saved: the keyring did not take this. It stays here unsaved; "
                                            "Save again once the desktop's keyring is running.")),
                                 12, QFont::Normal, PaletteColor::loss, section);
    line->setWordWrap(true);
    line->setHidden(true);
    QVBoxLayout* rows = section->rows();
    // Falls back to the last row if the field is not found. Otherwise the field is either a row
    // itself or sits directly in a row's layout; indexOf() does not look into deeper layouts. In
    // the Ethereum section the rows are tiers, key row and notice, so the key is found at 1 and
    // the line goes in at 2, above the notice.
    int at = rows->count() - 1;
    for (int index = 0; index < rows->count(); ++index) {
      auto* item = rows->itemAt(index);
      if (item->widget() == edit || (item->layout() && item->layout()->indexOf(edit) >= 0)) at = index;
    }
    rows->insertWidget(at + 1, line);
    unsaved_.emplace(std::string(account), line);
    // textEdited fires for the user's typing but not for setText(), so show() can fill the fields
    // without coming back through typed(). The first edit also hides the message about the failed
    // save, which no longer describes the text.
    connect(edit, &QLineEdit::textEdited, this, [this, line] {
      line->setHidden(true);
      typed();
    });
  }
  connect(examine_, &QAbstractButton::clicked, this, [this] { examine(); });
  watching_.push_back(walletsModel_.leftOut.subscribe([this] { rebuildLists(); }));
  watching_.push_back(walletsModel_.notMine.subscribe([this] { rebuildLists(); }));
  watching_.push_back(settingsModel_.comparePublic.subscribe([this] { refresh(); }));
  // The current state is shown by hand first; the subscription below takes care of later changes.
  showPull(*reviewModel_.controlsPull);
  watching_.push_back(reviewModel_.controlsPull.subscribe([this] { showPull(*reviewModel_.controlsPull); }));
  rebuildLists();
  refresh();
}

// A check may still be running when the tab goes away. Its reply looks at this flag on the main
// queue before it touches any member.
DataTab::~DataTab() { *alive_ = false; }

const Connections::Environment& DataTab::env() const { return settingsModel_.environment(); }

// Takes over a draft from outside and does not call edited_, so the owner's own change is not
// reported back to it.
void DataTab::show(const Connections& draft) {
  draft_ = draft;
  const auto put = [](QLineEdit* edit, const std::string& text) {
    // setText() moves the cursor to the end and clears the undo history, so a field that already
    // holds the text is left alone. Fields that were not built are skipped.
    if (edit && edit->text().toStdString() != text) edit->setText(qtext(text));
  };
  put(keyField_, draft_.etherscanKey);
  put(rpcField_, draft_.solanaRPC);
  put(duneField_, draft_.duneKey);
  refresh();
}

void DataTab::typed() {
  draft_.etherscanKey = keyField_->text().toStdString();
  draft_.solanaRPC = rpcField_->text().toStdString();
  // Without this field the draft keeps the key it already had, so a hidden part does not wipe a
  // stored value.
  if (duneField_) draft_.duneKey = duneField_->text().toStdString();
  refresh();
  // The owner is told last, when the tab already shows the new draft. An empty callback is
  // allowed.
  if (edited_) edited_(draft_);
}

void DataTab::showUnsaved(const Connections::Unsaved& accounts) {
  // Every line is set on each call, so an empty set of accounts clears all the messages.
  for (const auto& [account, line] : unsaved_) line->setHidden(!accounts.contains(account));
}

QString DataTab::unsavedText(std::string_view account) const {
  const auto found = unsaved_.find(account);
  // isHidden() reports whether the label itself was hidden. isVisible() would also be false while
  // the window is closed, and the text would then seem to be missing.
  return found != unsaved_.end() && !found->second->isHidden() ? found->second->text() : QString();
}

QString DataTab::resultText() const { return result_ && !result_->isHidden() ? result_->text() : QString(); }

std::vector<std::string> DataTab::sectionTitles() const {
  std::vector<std::string> titles;
  const std::array<std::pair<SettingsSection*, std::string>, 6> all = {
      std::pair{evm_, L10n("Ethereum-style networks")}, std::pair{solana_, L10n("Solana")},
      std::pair{public_, L10n("Public wallets")},       std::pair{dune_, L10n("Tokens like yours")},
      std::pair{removed_, L10n("Removed tokens")},      std::pair{notMine_, L10n("Not your wallets")}};
  for (const auto& [section, title] : all) {
    // Parts that were not built have a null section and drop out; the rest keep the order of the
    // table.
    if (section) titles.push_back(title);
  }
  return titles;
}

// Matches the translated title, so the strings here must stay the same as those in
// sectionTitles(). Null means either an unknown title or a section that was not built.
SettingsSection* DataTab::section(std::string_view title) const {
  if (title == L10n("Ethereum-style networks")) return evm_;
  if (title == L10n("Solana")) return solana_;
  if (title == L10n("Public wallets")) return public_;
  if (title == L10n("Tokens like yours")) return dune_;
  if (title == L10n("Removed tokens")) return removed_;
  if (title == L10n("Not your wallets")) return notMine_;
  return nullptr;
}

// Only creates the widgets. Headers, tier rows, placeholders and the visibility of the notices
// come from refresh(), which the constructor calls once everything exists.
void DataTab::buildReading(QVBoxLayout* layout) {
  evm_ = new SettingsSection({L10n("Ethereum-style networks")}, layout->parentWidget());
  tiers_ = new QWidget(evm_);
  auto* tiersLayout = new QVBoxLayout(tiers_);
  tiersLayout->setContentsMargins(0, 0, 0, 0);
  tiersLayout->setSpacing(8);
  evm_->rows()->addWidget(tiers_);
  auto* keyRow = new QHBoxLayout;
  keyRow->setSpacing(8);
  keyField_ = field(L10n("Etherscan key"), true, evm_);
  keyRow->addWidget(keyField_, 1);
  keyRow->addWidget(link(L10n("Get a Free Key"), "https://etherscan.io/myapikey", ButtonKind::edged, evm_));
  evm_->rows()->addLayout(keyRow);
  keyNotice_ = notice("ETHERSCAN_API_KEY", evm_);
  evm_->rows()->addWidget(keyNotice_);
  layout->addWidget(evm_);

  solana_ = new SettingsSection({L10n("Solana")}, layout->parentWidget());
  speed_ = new QWidget(solana_);
  auto* speedLayout = new QVBoxLayout(speed_);
  speedLayout->setContentsMargins(0, 2, 0, 2);
  speedLayout->setSpacing(8);
  // The shares are fixed figures and not measurements. 0.9 divided by 0.081 is about 11.1, which
  // the second row words as 11 times faster, so a new share needs a new label too.
  struct Speed {
    std::string label;
    double share;
    Tint tint;
    std::string value;
    PaletteColor valueTint;
  };
  // How much faster a free RPC URL reads than the public endpoint
  const std::array<Speed, 2> speeds = {
      Speed{L10n("Current speed"), 0.081, Tint{PaletteColor::loss, 1}, L10n("~1 transaction/sec"), PaletteColor::ink},
      Speed{L10n("With your URL"), 0.9, Tint{PaletteColor::gain, 0.45}, L10n("≈ %lld× faster", {11}),
            PaletteColor::muted}};
  for (const auto& speed : speeds) {
    auto* row = new QWidget(speed_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* label = new ThemedLabel(qtext(speed.label), 12.5, QFont::Normal, PaletteColor::body, row);
    // Fixed widths on both sides of the bar make the two tracks start and end at the same place,
    // so their lengths can be compared.
    label->setFixedWidth(static_cast<int>(zoomed(130)));
    line->addWidget(label);
    auto* bar = new SpeedBar(speed.share, speed.tint, row);
    line->addWidget(bar, 1);
    auto* value = new ThemedLabel(qtext(speed.value), 12, QFont::Normal, speed.valueTint, row);
    value->setFixedWidth(static_cast<int>(zoomed(150)));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value);
    // The bar is only painted and has no text of its own, so the row carries the label and the
    // value as its spoken name.
    row->setAccessibleName(qtext(speed.label + " " + speed.value));
    speedLayout->addWidget(row);
  }
  solana_->rows()->addWidget(speed_);
  auto* urlRow = new QHBoxLayout;
  urlRow->setSpacing(8);
  rpcField_ = field(L10n("RPC URL"), false, solana_);
  // Only suggests the form; never taken for an address.
  rpcField_->setPlaceholderText(qtext(L10n("https://… your RPC URL")));
  examine_ = new AppButton(qtext(L10n("Examine")), ButtonKind::edged,
                           shifted(ControlSize::small, TextZoom::shared().zoomStep()), solana_);
  urlRow->addWidget(rpcField_, 1);
  urlRow->addWidget(examine_);
  solana_->rows()->addLayout(urlRow);
  result_ = new ThemedLabel({}, 12.5, QFont::Normal, PaletteColor::ink, solana_);
  result_->setWordWrap(true);
  solana_->rows()->addWidget(result_);
  auto* providers = new QHBoxLayout;
  providers->setSpacing(10);
  providers->addWidget(new ThemedLabel(qtext(L10n("Free RPC URLs:")), 12, QFont::Normal, PaletteColor::muted, solana_));
  for (const auto& provider : SolanaEndpoint::providers()) {
    providers->addWidget(link(provider.name, provider.signUp, ButtonKind::quiet, solana_));
  }
  providers->addStretch(1);
  solana_->rows()->addLayout(providers);
  rpcNotice_ = notice("SOLANA_RPC_URL", solana_);
  solana_->rows()->addWidget(rpcNotice_);
  layout->addWidget(solana_);
}

// Derives everything shown from the draft, the environment and the state of the check. It runs on
// every keystroke, so it must not write to the fields' text, only to their placeholders and
// surroundings.
void DataTab::refresh() {
  const auto reading = DataTabRules::reading(draft_, env());

  evm_->setHeader({L10n("Ethereum-style networks"), std::nullopt, false, std::pair{reading.readNow, reading.evmCount},
                   L10n("Without a key, Vornacle reads Ethereum and Avalanche through the free Routescan API. A free "
                        "Etherscan key also reads Arbitrum and Polygon. Base, Optimism and BNB Chain need a paid "
                        "Etherscan plan.")});
  // Only the direct children are taken. Deleting a row deletes its label and chips with it, so a
  // recursive list would hold pointers that are already dead. The layout of tiers_ is not a widget
  // and stays for the new rows.
  for (auto* old : tiers_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete old;
  for (const auto& row : reading.tiers) {
    auto* group = new QWidget(tiers_);
    auto* line = new QHBoxLayout(group);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    const PaletteColor tint = row.tier == 0 ? PaletteColor::gain : row.tier == 1 ? PaletteColor::body : PaletteColor::muted;
    auto* label = new ThemedLabel(withSymbol(DataTabRules::tierSymbol(row.tier), DataTabRules::tierLabel(row.tier)),
                                  12.5, QFont::DemiBold, tint, group);
    label->setFixedWidth(static_cast<int>(zoomed(150)));
    line->addWidget(label, 0, Qt::AlignTop);
    auto* chips = new QWidget(group);
    auto* flow = new FlowLayout(chips, 6);
    for (const auto& network : row.networks) flow->addWidget(new Chip(qtext(network.name()), chips));
    line->addWidget(chips, 1);
    group->setToolTip(plainToolTip(DataTabRules::tierHelp(row.tier)));
    group->setAccessibleName(qtext(DataTabRules::tierLabel(row.tier)));
    tiers_->layout()->addWidget(group);
  }
  keyField_->setPlaceholderText(qtext(DataTabRules::keyPlaceholder(reading)));
  keyNotice_->setHidden(!DataTabRules::environmentNotice(draft_.etherscanKey, "ETHERSCAN_API_KEY", env()));

  SettingsSection::Header header{L10n("Solana")};
  if (reading.solanaPublic) {
    header.pill = L10n("Public endpoint · slow");
    header.bad = true;
    header.about = L10n("Reads ~1 transaction/sec. The initial scan of a busy wallet can take a few minutes; "
                        "subsequent scans only fetch new transactions. A free RPC URL (e.g., Helius or QuickNode) is "
                        "much faster.");
  } else {
    header.pill = L10n("Your RPC URL");
    header.about = L10n("A free RPC URL (e.g., Helius or QuickNode) is much faster than the public endpoint.");
  }
  solana_->setHeader(header);
  // The comparison is of use only while the slow public endpoint is being read.
  speed_->setHidden(!reading.solanaPublic);
  examine_->setEnabled(!checking_);
  examine_->setText(qtext(checking_ ? L10n("Examining…") : L10n("Examine")));
  // The two button texts differ in length, so the layout has to ask for the size again.
  examine_->updateGeometry();
  if (const auto line = DataTabRules::resultLine(draft_.solanaRPC, rpcCheck_, rpcRefused_)) {
    result_->setText(withSymbol(line->ok ? "checkmark.circle" : "xmark.circle", line->text));
    result_->setTint(line->ok ? PaletteColor::ink : PaletteColor::lossInk);
    result_->setHidden(false);
  } else {
    result_->setText({});
    result_->setHidden(true);
  }
  rpcNotice_->setHidden(!DataTabRules::environmentNotice(draft_.solanaRPC, "SOLANA_RPC_URL", env()));

  refreshComparisons();
}

// Runs one check at a time: while checking_ is set, further calls return at once. An address that
// fails the tests is remembered as refused and shown without any request being made.
void DataTab::examine() {
  if (checking_) return;
  const auto target = DataTabRules::examineTarget(draft_.solanaRPC, examiner_.publicURL);
  if (!target.url) {
    rpcRefused_ = target.trimmed;
    refresh();
    return;
  }
  checking_ = true;
  refresh();
  // The session is copied into the job, so the worker never reads examiner_, which belongs to the
  // main thread.
  auto session = examiner_.session ? examiner_.session : SolanaEndpoint::checkSession();
  // The address is a secret: it goes to the check and nowhere else (no log, no title).
  Workers::run([alive = std::weak_ptr<bool>(alive_), this, url = *target.url, trimmed = target.trimmed, session] {
    // The worker uses only its captured copies. It passes `this` along but does not touch it,
    // because the tab may be gone by now and widgets may be used only on the main thread.
    auto result = SolanaEndpoint::check(url, *session);
    MainQueue::post([alive, this, trimmed, result = std::move(result)] {
      const auto living = alive.lock();
      // The weak pointer fails once the flag has been freed, and the flag itself is false from the
      // moment the destructor has run. Either one means the tab must not be touched.
      if (!living || !*living) return;
      // The result is stored with the text it was asked for, not with what the field holds now. If
      // the user typed on in the meantime, resultLine() finds no match and shows nothing.
      rpcCheck_ = std::pair{trimmed, result};
      // This has to be cleared before refresh(), which reads it to enable the button and restore
      // its text.
      checking_ = false;
      refresh();
    });
  });
}

}  // namespace qx::app
