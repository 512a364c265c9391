/*
 * Lets the trader choose an advisor, ask it about one report and read its saved answer or error.
 * The functions in SecondOpinionRules turn plain values into texts and states, and refresh()
 * applies them to the widgets. The pane keeps no choice of its own: advisor() reads it from the
 * model. Clicks only call the model, and results come back through five subscriptions that all
 * lead to refresh(). The constructor must therefore build every widget before it subscribes and
 * refreshes for the first time.
 */
#include "Advisor/SecondOpinion.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <utility>

#include "Advisor/FeedbackPage.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/Advisors/AdvisorsModel.h"
#include "Model/Published.h"
#include "Theme/Components.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

SecondOpinionRules::Availability SecondOpinionRules::availability(
    Advisor advisor, const std::optional<std::filesystem::path>& claudeCode,
    const std::optional<std::string>& localModel) {
  switch (advisor) {
    case Advisor::rules:
      return {true, {}};
    case Advisor::claudeCode:
      if (!claudeCode) {
        return {false, L10n("Claude Code isn't installed. Vornacle couldn't find `claude` on PATH or in ~/.local/bin.")};
      }
      return {true, L10n("Uses `claude -p` with your Claude Code sign-in. Vornacle ignores API keys in the environment.")};
    case Advisor::local:
      if (!localModel) return {false, L10n("To use a local model, start oMLX (`omlx serve`), then come back to this tab.")};
      // %@: The name of a local AI model
      return {true, L10n("Uses %@ locally in oMLX. Your data stays on this computer.", {*localModel})};
  }
  // Reached only by a value outside the enumerators; it counts as not ready and has no note.
  return {};
}

SecondOpinionRules::Subtitle SecondOpinionRules::subtitle(Advisor advisor, bool asking,
                                                          const Availability& availability) {
  // A running request comes before readiness, so the waiting text stays even if the advisor stops
  // being available meanwhile.
  if (asking) {
    if (advisor == Advisor::local) {
      return {L10n("%@ is analyzing your trades. With a local model, this can take a few minutes.",
                   {displayName(advisor)}),
              false};
    }
    return {L10n("%@ is analyzing your trades. This usually takes 1–2 minutes.", {displayName(advisor)}), false};
  }
  if (availability.ready) {
    return {L10n("The model reviews the same stats and picks the rules that fit your data. It doesn't see your wallet "
                 "addresses or notes."),
            false};
  }
  // The note of an advisor that is not ready says what is missing, so it takes the place of the
  // usual description and is shown in the loss colour.
  return {availability.note, true};
}

std::string SecondOpinionRules::help(const Availability& availability) {
  // In this state the subtitle already shows the note, and hover help would repeat it.
  if (!availability.ready) return {};
  return availability.note + " " + L10n("Reads your diagnostics, per-token totals, up to 150 closed trades and your tags.");
}

// The order of the tests decides. A local advisor that is not ready gets Try Again even when it
// has a saved answer, since looking for the server again may help. Another advisor that is not
// ready keeps Start or Start Again, which startEnabled() then disables.
SecondOpinionRules::Action SecondOpinionRules::action(Advisor advisor, bool asking, bool ready, bool answered) {
  if (asking) return Action::progress;
  if (advisor == Advisor::local && !ready) return Action::tryAgain;
  return answered ? Action::startAgain : Action::start;
}

bool SecondOpinionRules::startEnabled(bool ready, std::size_t trips) { return ready && trips > 0; }

SecondOpinion::SecondOpinion(const Published& published, AdvisorsModel& advisorsModel,
                             std::shared_ptr<const Review> review, QWidget* parent)
    : QWidget(parent),
      published_(published),
      advisorsModel_(advisorsModel),
      review_(review ? std::move(review) : std::make_shared<const Review>()) {
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(16);

  auto* card = new Card(16, 16, this);
  card->body()->setSpacing(14);
  header_ = new QWidget(card);
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  // The count is written once, here; refresh() does not touch the title, so another report needs
  // another pane.
  title_ = new ThemedLabel(qtext(Inflection::inflected("Second Opinion on these ^[%lld trade](inflect: true)", {review_->stats.scored})), 15,
                           QFont::DemiBold, PaletteColor::ink, header_);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  subtitle_ = new ThemedLabel({}, 12.5, QFont::Normal, PaletteColor::muted, header_);
  // The text can contain the name of a local model; plain text shows characters such as `<` as
  // they are instead of reading them as markup.
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  texts->addWidget(subtitle_);
  headerRow->addLayout(texts, 1);
  card->body()->addWidget(header_);

  auto* actionRow = new QHBoxLayout;
  actionRow->setSpacing(10);
  // Each segment's value is the advisor's string form, which the selection handler turns back with
  // advisorFromString(). The rules advisor is not offered.
  picker_ = new SegmentedTabs(
      qtext(L10n("Written by")),
      {{std::string(toString(Advisor::claudeCode)), displayName(Advisor::claudeCode), std::nullopt, std::nullopt},
       {std::string(toString(Advisor::local)), displayName(Advisor::local), std::nullopt, std::nullopt}},
      std::string(toString(advisor())), SegmentedTabs::Look::rounded, PaletteColor::well, card);
  picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  actionRow->addWidget(picker_);
  actionRow->addStretch(1);
  const auto small = shifted(ControlSize::small, TextZoom::shared().zoomStep());
  progress_ = new QProgressBar(card);
  // A range from 0 to 0 makes Qt show a busy bar without a percentage, as the length of a request
  // is not known.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setAccessibleName(qtext(L10n("Analyzing")));
  progress_->setFixedSize(static_cast<int>(zoomed(64)), static_cast<int>(zoomed(6)));
  actionRow->addWidget(progress_, 0, Qt::AlignVCenter);
  tryAgain_ = new AppButton(qtext(L10n("Try Again")), ButtonKind::edged, small, card);
  actionRow->addWidget(tryAgain_);
  start_ = new AppButton(qtext(L10n("Start")), ButtonKind::ink, small, card);
  actionRow->addWidget(start_);
  card->body()->addLayout(actionRow);
  page->addWidget(card);

  error_ = new ThemedLabel({}, 12, QFont::Normal, PaletteColor::loss, this);
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  page->addWidget(error_);

  answerCard_ = new Card(16, 20, this);
  page->addWidget(answerCard_);

  connect(picker_, &SegmentedTabs::selectionChanged, this, [this](const std::string& value) {
    if (const auto chosen = advisorFromString(value)) choose(*chosen);
  });
  // The advisor is read at the click, not when the button is connected, so a later choice is
  // respected.
  connect(start_, &QAbstractButton::clicked, this, [this] { advisorsModel_.ask(advisor()); });
  connect(tryAgain_, &QAbstractButton::clicked, this, [this] { advisorsModel_.probeLocalModel(); });
  auto& advisors = *advisorsModel_.advisors;
  watching_.push_back(advisors.asking.subscribe([this] { refresh(); }));
  watching_.push_back(advisors.feedback.subscribe([this] { refresh(); }));
  watching_.push_back(advisors.errors.subscribe([this] { refresh(); }));
  watching_.push_back(advisors.localModel.subscribe([this] { refresh(); }));
  watching_.push_back(advisors.claudeCode.subscribe([this] { refresh(); }));
  // Shows what the model already knows first; if the probe then finds a change in the local model,
  // the subscription above refreshes the pane again.
  refresh();
  probe();
}

Advisor SecondOpinion::advisor() const { return advisorsModel_.chosen(); }

void SecondOpinion::choose(Advisor chosen) {
  if (chosen == advisor()) return;
  // The model must have the new choice before refresh() runs, because refresh() reads it back
  // through advisor().
  advisorsModel_.choose(chosen);
  refresh();
  probe();
}

void SecondOpinion::probe() {
  // The pane looks for a local server each time it shows it; the tool is looked for once
  // per process by the advisors.
  if (advisor() == Advisor::local) advisorsModel_.probeLocalModel();
}

void SecondOpinion::rebuildIcon() {
  const Advisor now = advisor();
  // `shownIcon_` starts with a default value that may equal the current advisor, so the first call
  // must also see that no icon exists yet.
  if (icon_ && shownIcon_ == now) return;
  delete icon_;
  shownIcon_ = now;
  icon_ = new IconTile(now == Advisor::local ? "desktopcomputer" : "sparkles", CardTone::neutral, 36, header_);
  icon_->setAccessibleName({});
  // Index 0 keeps the icon left of the texts each time it is replaced. The cast relies on the
  // constructor having given the header a horizontal layout.
  static_cast<QHBoxLayout*>(header_->layout())->insertWidget(0, icon_, 0, Qt::AlignTop);
}

void SecondOpinion::refresh() {
  using namespace SecondOpinionRules;
  const Advisor chosen = advisor();
  const auto& advisors = *advisorsModel_.advisors;
  const bool asking = advisors.asking->contains(chosen);
  const auto available = availability(chosen, *advisors.claudeCode, *advisors.localModel);
  // Answers are kept by advisor, so a switch shows the answer of the one now chosen. The iterator
  // is dereferenced below only when `answered` is true.
  const auto answer = advisors.feedback->find(chosen);
  const bool answered = answer != advisors.feedback->end();

  rebuildIcon();
  {
    // Without the blocker, setting the selection from code could come back through
    // selectionChanged as if the trader had picked it.
    const QSignalBlocker quiet(picker_);
    picker_->setSelection(std::string(toString(chosen)));
  }
  const auto line = SecondOpinionRules::subtitle(chosen, asking, available);
  subtitle_->setText(qtext(line.text));
  subtitle_->setTint(line.loss ? PaletteColor::loss : PaletteColor::muted);
  const std::string hover = help(available);
  subtitle_->setToolTip(hover.empty() ? QString() : plainToolTip(hover));

  const Action shown = action(chosen, asking, available.ready, answered);
  progress_->setVisible(shown == Action::progress);
  tryAgain_->setVisible(shown == Action::tryAgain);
  start_->setVisible(shown == Action::start || shown == Action::startAgain);
  start_->setText(qtext(shown == Action::startAgain ? L10n("Start Again") : L10n("Start")));
  start_->setEnabled(startEnabled(available.ready, review_->trips.size()));
  // The two captions differ in width, so the layout is told to ask for the button's size again.
  start_->updateGeometry();

  const auto failure = advisors.errors->find(chosen);
  if (failure != advisors.errors->end()) {
    const auto glyph = symbolGlyph("exclamationmark.triangle");
    error_->setText(glyph ? *glyph + " " + qtext(failure->second) : qtext(failure->second));
    error_->setVisible(true);
  } else {
    error_->clear();
    error_->setVisible(false);
  }

  const std::optional<SavedCoaching> next = answered ? std::optional(answer->second) : std::nullopt;
  // refresh() runs on every change in the model, for example when a request starts. The page is
  // rebuilt only when the answer differs from the one shown, so a text selection in it survives
  // the other refreshes.
  if (next != shownAnswer_ || (next && !page_)) {
    delete page_;
    // Cleared at once, so that page() returns none, not a deleted widget, when there is no next
    // answer.
    page_ = nullptr;
    shownAnswer_ = next;
    if (next) {
      page_ = new FeedbackPage(*next, *review_, answerCard_);
      static_cast<Card*>(answerCard_)->body()->addWidget(page_);
    }
  }
  // Without a page the card would stand as an empty frame, so it is hidden.
  answerCard_->setVisible(page_ != nullptr);
}

}  // namespace qx::app
