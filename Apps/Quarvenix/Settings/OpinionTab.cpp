/*
 * Shows whether the Claude Code tool was found and edits the local model server's address and key
 * inside the connection draft. Typing leaves through the `edited_` callback, and the owner hands
 * the draft back through show(), which writes only into fields whose text differs. Examine asks
 * the server as typed, off to the side, and its answer lands in `check_`, which outranks the
 * model's own finding until clearCheck() drops it. The pills and the Location row are drawn from
 * that state in refresh().
 */
#include "Settings/OpinionTab.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "Coaching/LocalModelAdvisor.h"
#include "Coaching/LocalModelServer.h"
#include "Foundation/L10n.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Published.h"
#include "Settings/SettingsWindow.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

using namespace SettingsParts;

// A check decides even when it found nothing: with a finished check that holds no model and a
// `localModel` of "m", `name` is none and the pill reads "Not available". `localModel` counts only
// while there is no check at all.
std::string OpinionTabRules::localPill(const std::optional<ModelCheck>& check,
                                       const std::optional<std::string>& localModel) {
  if (check && check->connecting) return L10n("Vornacle connects…");
  const std::optional<std::string> name = check ? check->model : localModel;
  if (name) return L10n("Available · %@", {*name});
  return L10n("Not available");
}

std::string OpinionTabRules::claudePill(bool found) { return found ? L10n("Installed") : L10n("Not installed"); }

OpinionTab::OpinionTab(const Published& published, AdvisorsModel& advisorsModel, Edited edited, QWidget* parent)
    : QWidget(parent), published_(published), advisorsModel_(advisorsModel), edited_(std::move(edited)) {
  auto* layout = scrollingPage(this);
  QWidget* content = layout->parentWidget();
  layout->setSpacing(18);

  const auto small = shifted(ControlSize::small, TextZoom::shared().zoomStep());

  // The "not installed" pill is only a start value; refresh() at the end of the constructor puts
  // in the real one. The footer must be given here, because setHeader() does not touch it.
  claude_ = new SettingsSection({L10n("Claude Code"), OpinionTabRules::claudePill(false), false, std::nullopt,
                                 std::nullopt, L10n("Uses your Claude login.")},
                                content);
  install_ = link(L10n("Install Claude Code"), std::string(OpinionTabRules::installPage), ButtonKind::edged, claude_);
  auto* installRow = new QHBoxLayout;
  installRow->addWidget(install_);
  installRow->addStretch(1);
  claude_->rows()->addLayout(installRow);
  locationRow_ = new QWidget(claude_);
  auto* locationLine = new QHBoxLayout(locationRow_);
  locationLine->setContentsMargins(0, 0, 0, 0);
  locationLine->setSpacing(12);
  locationLine->addWidget(new ThemedLabel(qtext(L10n("Location")), 13, QFont::Normal, PaletteColor::ink, locationRow_));
  // Held as a ThemedLabel pointer, so location() and refresh() cast it back; it must stay a
  // MiddlePath.
  location_ = new MiddlePath(12, true, locationRow_);
  locationLine->addWidget(location_, 1);
  claude_->rows()->addWidget(locationRow_);
  layout->addWidget(claude_);

  local_ = new SettingsSection(
      {L10n("Local model on this computer"), std::string(), false, std::nullopt,
       L10n("Use a local OpenAI-compatible server, such as oMLX (port 8000), LM Studio (1234), or Ollama (11434), "
            "ending in /v1."),
       L10n("Each one receives your diagnostics and trades, never your addresses.")},
      content);
  auto* serverRow = new QHBoxLayout;
  serverRow->setSpacing(8);
  server_ = field(L10n("Server"), false, local_);
  server_->setPlaceholderText(qtext(LocalModelServer::defaultURL()));
  examine_ = new AppButton(qtext(L10n("Examine")), ButtonKind::edged, small, local_);
  serverRow->addWidget(server_, 1, Qt::AlignVCenter);
  serverRow->addWidget(examine_, 0, Qt::AlignVCenter);
  local_->rows()->addLayout(serverRow);
  key_ = field(L10n("Key"), true, local_);
  key_->setPlaceholderText(qtext(L10n("Only if necessary")));
  local_->rows()->addWidget(key_);
  layout->addWidget(local_);
  layout->addStretch(1);

  // textEdited comes from typing and not from setText(), so show() can fill the fields without
  // reporting an edit.
  connect(server_, &QLineEdit::textEdited, this, [this] { typed(); });
  connect(key_, &QLineEdit::textEdited, this, [this] { typed(); });
  connect(examine_, &QAbstractButton::clicked, this, [this] { examine(); });
  // Subscribed once the widgets exist, since refresh() uses them without a null check.
  watching_.push_back(advisorsModel_.advisors->localModel.subscribe([this] { refresh(); }));
  watching_.push_back(advisorsModel_.advisors->claudeCode.subscribe([this] { refresh(); }));
  refresh();
}

// An examination may still be running; its answer reads this flag before it touches the tab.
OpinionTab::~OpinionTab() { *alive_ = false; }

// isHidden() tells whether the row itself was hidden, so the path is also returned while the
// window is not on screen.
QString OpinionTab::location() const {
  return locationRow_->isHidden() ? QString() : static_cast<MiddlePath*>(location_)->path();
}

void OpinionTab::show(const Connections& draft) {
  draft_ = draft;
  const auto put = [](QLineEdit* edit, const std::string& text) {
    // setText() moves the cursor to the end. The draft comes back here after each keystroke, and
    // the comparison keeps the cursor where the trader types.
    if (edit->text().toStdString() != text) edit->setText(qtext(text));
  };
  put(server_, draft_.localModelURL);
  put(key_, draft_.localModelKey);
  refresh();
}

// Changes two fields only; the rest of `draft_` goes out as the last show() brought it.
void OpinionTab::typed() {
  draft_.localModelURL = server_->text().toStdString();
  draft_.localModelKey = key_->text().toStdString();
  if (edited_) edited_(draft_);
}

void OpinionTab::clearCheck() {
  // An examination still running must not bring its answer back after Save or Revert.
  ++checks_;
  check_ = std::nullopt;
  refresh();
}

// Builds the server from `draft_`, which typed() keeps current, so an address and key not saved
// yet can be tried.
void OpinionTab::examine() {
  const LocalModelServer server = advisorsModel_.localServer(draft_);
  check_ = OpinionTabRules::ModelCheck{true, std::nullopt};
  refresh();
  // Presses may overlap; only the answer of the newest one counts, however long an earlier
  // one takes.
  const std::uint64_t mine = ++checks_;
  // The work gets its own copy of the server, so typing on does not change a running examination.
  Task<std::optional<std::string>>::start(
      [server](std::stop_token stop) { return LocalModelAdvisor::available(server, *LocalModelAdvisor::session(), stop); },
      [alive = std::weak_ptr<bool>(alive_), this, mine](Task<std::optional<std::string>>::Outcome outcome) {
        const auto living = alive.lock();
        // After two presses the first answer carries 1 and `checks_` is 2, so it is dropped;
        // clearCheck() outdates a running answer the same way.
        if (!living || !*living || mine != checks_) return;
        // Index 0 holds a result; an outcome of another kind counts as no model and shows "Not
        // available".
        check_ = OpinionTabRules::ModelCheck{false, outcome.index() == 0 ? std::get<0>(outcome) : std::nullopt};
        refresh();
      });
}

void OpinionTab::refresh() {
  const auto& found = *advisorsModel_.advisors->claudeCode;
  claude_->setHeader({L10n("Claude Code"), OpinionTabRules::claudePill(found.has_value()), false, std::nullopt,
                      std::nullopt, L10n("Uses your Claude login.")});
  // The install link and the Location row take turns: exactly one of them is unhidden.
  install_->setHidden(found.has_value());
  locationRow_->setHidden(!found.has_value());
  static_cast<MiddlePath*>(location_)->setPath(found ? QString::fromStdString(found->string()) : QString());
  local_->setHeader(
      {L10n("Local model on this computer"), OpinionTabRules::localPill(check_, *advisorsModel_.advisors->localModel),
       false, std::nullopt,
       L10n("Use a local OpenAI-compatible server, such as oMLX (port 8000), LM Studio (1234), or Ollama (11434), "
            "ending in /v1."),
       L10n("Each one receives your diagnostics and trades, never your addresses.")});
}

}  // namespace qx::app
