/*
 * Builds the card of one open position: a box with its headline, gauge and details, and, if the
 * call needs a decision, a block for writing a note. inPane() offers the card to the trip
 * inspector through closures that look the call up each time they run. The constructor builds both
 * parts once; from then on refresh() brings the decision block up to date, after an edit of the
 * field or a change of the stored note. save() writes through the notes model, and the
 * subscription to its notes carries the stored text back into the field.
 */
#include "Positions/PositionCard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "Foundation/L10n.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Onboarding/NeedsYou.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Figures.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/TrustMeter.h"

namespace qx::app {
namespace {

ThemedLabel* wrapped(const std::string& text, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent) {
  return plainLabel(text, size, weight, tint, parent, true);
}

/// An icon and a title as one label.
QWidget* headline(const std::string& symbol, PaletteColor iconTint, const std::string& title, PaletteColor titleTint,
                  QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // A symbol without a glyph leaves the icon label empty and the title still shows.
  auto* icon = new ThemedLabel(symbolGlyph(symbol).value_or(QString()), 13, QFont::DemiBold, iconTint, row);
  icon->setTextFormat(Qt::PlainText);
  icon->setObjectName("cardIcon");
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* text = wrapped(title, 13, QFont::DemiBold, titleTint, row);
  text->setObjectName("cardHeadline");
  layout->addWidget(text, 1);
  return row;
}

/// A row that starts with a rule's name in semibold, then the rest of its sentence.
QWidget* namedRow(const std::string& name, const std::string& rest, PaletteColor tint, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // No spacing, because `rest` brings its own separator, such as ": ", and a gap would split it
  // from the name.
  layout->setSpacing(0);
  auto* head = new ThemedLabel(qtext(name), 12, QFont::DemiBold, tint, row);
  // Plain text keeps a rule name that contains markup from being drawn as rich text.
  head->setTextFormat(Qt::PlainText);
  layout->addWidget(head, 0, Qt::AlignTop);
  layout->addWidget(wrapped(rest, 12, QFont::Normal, tint, row), 1);
  return row;
}

/// A text whose first value is set apart: what comes after where the text puts it.
std::string after(const std::string& text, std::string_view marker) {
  // Without the marker the whole text comes back, so a sentence that lost it is shown in full
  // rather than cut.
  const auto at = text.find(marker);
  return at == std::string::npos ? text : text.substr(at + marker.size());
}

// A private-use character that stands in for a value in a localized sentence. The sentence can
// then be split wherever its wording places that value, in whatever order the words come.
constexpr std::string_view kMarker = "\uE000";

// Strips spaces and tabs, nothing else. For "  hold \t" `first` is 2 and `last` is 5, both
// inclusive, hence the length 5 − 2 + 1 = 4. A blank text returns early, as there is no last
// character to find.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

TripInspector::PositionPart PositionCard::inPane(const Published& published, Workspace& workspace,
                                                 RulesModel& rulesModel, PositionsModel& positionsModel,
                                                 NotesModel& notesModel, const std::string& id) {
  // Keeps the id by value and the model by reference, so the model must outlive the closures.
  // Searching on each call means `decides` and `card` follow the current calls, and none is
  // returned once the position has dropped out of them.
  const auto call = [&positionsModel, id]() -> std::optional<PositionCall> {
    for (auto& each : positionsModel.positionCalls()) {
      if (each.id() == id) return std::move(each);
    }
    return std::nullopt;
  };
  TripInspector::PositionPart part;
  part.decides = [call] {
    const auto found = call();
    return found && found->needsDecision();
  };
  part.card = [&published, &workspace, &rulesModel, &notesModel, call]() -> QWidget* {
    auto found = call();
    // No card is made for a position that has no call at this moment.
    if (!found) return nullptr;
    // The scale, the usual hold and the draft are read into locals before the call is moved into
    // the card. Written inside the argument list, they could be evaluated after the move and read
    // an emptied call. The scale covers this one call, not the others.
    const auto scale = PositionCard::scale({*found}, rulesModel);
    const auto usual = PositionCard::usualHold(found->trip.asset.network, published);
    auto draft = notesModel.note(found->id()).note;
    return new PositionCard(
        std::move(*found), published, workspace, rulesModel, notesModel, scale, usual,
        [&workspace](const RuleBook::Rule& rule) { workspace.openRule(rule.id()); }, std::move(draft));
  };
  return part;
}

PositionCard::PositionCard(PositionCall call, const Published& published, Workspace& workspace, RulesModel& rulesModel,
                           NotesModel& notesModel, GaugeRange scale, std::optional<double> usual,
                           std::function<void(const RuleBook::Rule&)> openRule, std::string draft, QWidget* parent)
    : QWidget(parent),
      call_(std::move(call)),
      published_(published),
      workspace_(workspace),
      rulesModel_(rulesModel),
      notesModel_(notesModel),
      scale_(scale),
      usual_(usual),
      openRule_(std::move(openRule)) {
  setObjectName("positionCard");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  stack->addWidget(box());
  // decision() is what creates field_, so a card without a decision has none; draft(), refresh()
  // and the subscription test for that.
  if (call_.needsDecision()) {
    stack->addWidget(decision());
    // A non-empty draft emits textChanged here, which already runs refresh(). decision() must
    // therefore have made the heading, button and footnote by now.
    field_->setText(qtext(draft));
  }
  // Remembers the stored note, not the draft, which may differ from it; the subscription compares
  // against this value.
  shownNote_ = storedNote();
  // Whenever the stored note changes (a save, an undo, an edit elsewhere) the draft follows.
  notesWatch_ = notesModel_.notes.subscribe([this] {
    const std::string stored = storedNote();
    // The subscription covers the notes as a whole. If the note of another trip changes, this one
    // is equal to shownNote_ and the unsaved draft is left alone; if this note changes, the draft
    // is replaced by it.
    if (stored == shownNote_) return;
    shownNote_ = stored;
    if (field_) field_->setText(qtext(stored));
    // Needed although setText() can trigger a refresh: right after a save the field often holds
    // the stored text already, no textChanged is emitted, and the heading and button would keep
    // their old words.
    refresh();
  });
  refresh();
}

std::string PositionCard::storedNote() const { return notesModel_.note(call_.id()).note; }

bool PositionCard::canEdit() const {
  const auto& review = *published_.review;
  // Notes are locked during a first look; with no review at all they can be edited.
  return !(review && review->firstLook);
}

std::string PositionCard::draft() const { return field_ ? field_->text().toStdString() : std::string(); }

// A card that cannot be edited counts as unchanged, which keeps the button disabled. The draft is
// trimmed first, so " hold " against a stored "hold" is no change.
bool PositionCard::unchanged() const { return !canEdit() || trimmed(draft()) == storedNote(); }

void PositionCard::save() {
  // The return key comes here without passing the button, so its enabled state does not guard this
  // path.
  if (!canEdit()) return;
  // The tags are read at the time of saving and carried over, because the new note is built whole:
  // made from the text alone it would have no tags.
  const TripNote stored = notesModel_.note(call_.id());
  const TripNote note = TripNote::make(stored.tags, draft());
  // A token's symbol
  notesModel_.changeNote(note, call_.id(), L10n("Note added to %@", {call_.trip.symbol}));
}

QWidget* PositionCard::box() {
  // `decide` is tested before `isWatched` for the title, icon, tint and detail rows alike. Keep
  // that order the same in all of them, or a position that is both would show a headline that
  // contradicts its details.
  const bool decide = call_.needsDecision();
  const bool isWatched = watched(call_, rulesModel_);
  auto* frame = new FilledBox(decide ? PaletteColor::lossSoft : PaletteColor::well, 12, this);
  frame->setObjectName("positionBox");
  auto* rows = new QVBoxLayout(frame);
  rows->setContentsMargins(14, 12, 14, 12);
  rows->setSpacing(10);

  // 1. The headline.
  std::string title;
  if (decide) {
    title = verdict(call_);
  } else if (isWatched) {
    title = L10n("In your limits");
  } else {
    title = status(call_, rulesModel_, false);
  }
  const std::string symbol = decide ? "exclamationmark.triangle" : isWatched ? "checkmark.circle" : "minus.circle";
  const PaletteColor tint = decide ? PaletteColor::loss : isWatched ? PaletteColor::gain : PaletteColor::muted;
  rows->addWidget(headline(symbol, tint, Display::prose(title), decide ? PaletteColor::lossInk : PaletteColor::ink, frame));

  // 2. The gauge, or the age alone without a price.
  if (const auto open = call_.trip.openReturn()) {
    auto* holder = new QWidget(frame);
    auto* inset = new QVBoxLayout(holder);
    inset->setContentsMargins(6, 4, 6, 4);
    auto* track = new LimitTrack(*open, lines(call_, rulesModel_), scale_, true, holder);
    track->setObjectName("positionTrack");
    inset->addWidget(track);
    rows->addWidget(holder);
  } else {
    rows->addWidget(wrapped(L10n("No price data for %@. Checking position age only.", {call_.trip.symbol}), 12,
                            QFont::Normal, PaletteColor::body, frame));
  }

  // 3. The detail rows.
  if (decide) {
    // Counts both lists: one broken rule alone gives a plain sentence, while one broken rule and
    // one line in notAgain make 2, and the broken rule is then named. The notAgain rows carry
    // their name in either case.
    const bool named = call_.breaks.size() + call_.notAgain.size() > 1;
    for (const auto& broken : call_.breaks) {
      // How far a position is past a line, as a sentence
      const std::string sentence = Display::prose(distance(broken, usual_)) + ".";
      if (named) {
        rows->addWidget(namedRow(broken.rule.name, ": " + sentence, PaletteColor::lossInk, frame));
      } else {
        rows->addWidget(wrapped(sentence, 12, QFont::Normal, PaletteColor::lossInk, frame));
      }
    }
    for (const auto& line : call_.notAgain) {
      // The marker takes the place of the rule's name, and after() drops everything up to it. What
      // remains, ": You can't buy this right now. …", follows the name that namedRow() sets in
      // semibold.
      auto* row = namedRow(line.rule.name, after(L10n("%@: You can't buy this right now. %@", {kMarker, line.text}), kMarker),
                           PaletteColor::lossInk, frame);
      row->setToolTip(plainToolTip(L10n("Your rules for this token, applied to a buy right now")));
      rows->addWidget(row);
    }
  } else if (isWatched) {
    // One reading of the clock serves both the age and the call below, so the two cannot disagree.
    const Date now = published_.now();
    const double open = now - call_.trip.openedAt;
    Figures::held(this, call_.trip, now, open);
    rows->addWidget(wrapped(Display::prose(L10n("Open for %@. Meets all the rules you follow.",
                                                {NeedsYou::roughly(open)})),
                            12, QFont::Normal, PaletteColor::body, frame));
  } else if (call_.lead) {
    // leadLines() returns null for a rule without a spec, and the box then ends after the gauge or
    // the price message.
    if (auto* lead = leadLines(frame)) rows->addWidget(lead);
  }
  box_ = frame;
  return frame;
}

QWidget* PositionCard::leadLines(QWidget* parent) {
  const auto& lead = *call_.lead;
  if (!lead.rule.insight.spec) return nullptr;
  const auto& spec = *lead.rule.insight.spec;
  auto* holder = new QWidget(parent);
  auto* rows = new QVBoxLayout(holder);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(10);
  // The rule sentence is one text: the network, the rule's phrase in semibold (set apart where
  // the text puts it) and where the position stands.
  auto* sentence = new QWidget(holder);
  // A single label has one weight here, so the sentence is laid out as several labels that wrap
  // like words.
  auto* flow = new FlowLayout(sentence, 3);
  const auto piece = [&](const std::string& text, QFont::Weight weight) {
    // An empty label would still take a place in the flow and leave a gap.
    if (text.empty()) return;
    auto* label = new ThemedLabel(qtext(text), 12, weight, PaletteColor::body, sentence);
    label->setTextFormat(Qt::PlainText);
    flow->addWidget(label);
  };
  const std::string_view marker = kMarker;
  // A rule of time measures the position's age now, as the list beside the card does, not at
  // the moment the calls were worked out.
  Gauge gauge = lead.gauge;
  if (spec.as<RuleSpec::TimeStop>() || spec.as<RuleSpec::ReviewOld>()) {
    const Date now = published_.now();
    // `gauge` is a copy, so the call keeps the value it was worked out with.
    gauge.value = now - call_.trip.openedAt;
    Figures::held(this, call_.trip, now, gauge.value);
  }
  const std::string where = standing(spec, gauge, call_.trip.symbol);
  const std::string text = Display::prose(
      L10n("Rule from your %@ trades: %@. %@", {call_.trip.asset.network.name(), marker, where}));
  // The search runs on the text after Display::prose, so the marker has to come through that step
  // intact. For "Rule from your X trades: [marker]. Y has been open for 18 hours." `before` ends
  // at the colon and its space, and `rest` starts with the full stop. If the marker is missing,
  // the whole text becomes `before` and the phrase follows it.
  const auto at = text.find(marker);
  std::string before = at == std::string::npos ? text : text.substr(0, at);
  std::string phrase = Display::prose(rule(spec));
  std::string rest = at == std::string::npos ? std::string() : text.substr(at + marker.size());
  // The full stop stays with the phrase, so no line starts with it.
  if (!rest.empty() && rest.front() == '.') {
    phrase += ".";
    rest.erase(0, 1);
  }
  // The layout places the pieces as separate labels, so spaces left at their ends would widen the
  // gaps between them.
  const auto trim = [](std::string value) {
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    return value;
  };
  // The flow shows labels in the order they are added, so these calls must stay in reading order.
  piece(trim(before), QFont::Normal);
  piece(trim(phrase), QFont::DemiBold);
  // Where the position stands goes word by word, so that at a large text size it carries on
  // below rather than running past the card ("LOBSTA has been open for 18 hours.").
  for (const QString& word : qtext(trim(rest)).split(u' ', Qt::SkipEmptyParts)) piece(word.toStdString(), QFont::Normal);
  sentence->setObjectName("leadSentence");
  rows->addWidget(sentence);

  auto* meta = new QWidget(holder);
  auto* line = new QHBoxLayout(meta);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  if (const auto& trust = lead.rule.trust) {
    line->addWidget(new TrustMeter(trust->grade, false, meta), 0, Qt::AlignVCenter);
    std::string reading = Trust::name(trust->grade);
    // Looks at the first shaky check and no further: if its text is empty, the reading stays the
    // grade's name, even when a later shaky check has a text.
    const auto shaky = std::find_if(trust->checks.begin(), trust->checks.end(),
                                    [](const Trust::Check& check) { return check.level == Trust::Mark::shaky; });
    if (shaky != trust->checks.end() && !shaky->text.empty()) {
      QString text = QString::fromStdString(shaky->text);
      // Relies on the emptiness test above, since there must be a first character. The reason
      // continues the grade's name after a colon: "Few trades" is appended as ": few trades".
      text[0] = text[0].toLower();
      reading += ": " + text.toStdString();
    }
    auto* label = new ThemedLabel(qtext(Display::prose(reading)), 12, QFont::Normal, PaletteColor::muted, meta);
    label->setTextFormat(Qt::PlainText);
    // Beside the button the reading wraps rather than losing its end at a larger text size.
    label->setWordWrap(true);
    label->setObjectName("trustReading");
    line->addWidget(label, 1);
  } else {
    // Takes up the free width so that the button stays at the far end, where the reading would
    // otherwise push it.
    line->addStretch(1);
  }
  auto* show = new AppButton(qtext(L10n("Show the Rule")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), meta);
  show->setObjectName("showRule");
  connect(show, &QAbstractButton::clicked, this, [this] {
    // openRule_ may be empty, and calling an empty std::function throws.
    if (openRule_ && call_.lead) openRule_(call_.lead->rule);
  });
  line->addWidget(show, 0, Qt::AlignVCenter);
  rows->addWidget(meta);
  return holder;
}

// Creates the widgets that refresh() later fills. The heading and footnote start without text and
// the button's title is provisional, so refresh() has to run before the block is shown.
QWidget* PositionCard::decision() {
  auto* block = new QWidget(this);
  auto* rows = new QVBoxLayout(block);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  heading_ = new ThemedLabel(QString(), 13, QFont::DemiBold, PaletteColor::ink, block);
  heading_->setTextFormat(Qt::PlainText);
  heading_->setObjectName("decisionHeading");
  markAsHeading(heading_);
  rows->addWidget(heading_);

  field_ = new QLineEdit(block);
  field_->setObjectName("decisionNote");
  field_->setPlaceholderText(qtext(L10n("Add a note: why are you holding this?")));
  field_->setAccessibleName(qtext(L10n("Why you're holding it")));
  field_->setFont(Theme::ui(12.5));
  field_->setFrame(false);
  // The chrome insets the text 6 and keeps room for its ring: together 10 at the sides and
  // 32 high.
  field_->setTextMargins(4, 0, 4, 0);
  // At normal zoom this is 32 − 6 = 26, leaving 3 points above and below for the chrome. Those 3
  // points do not grow with the text zoom.
  field_->setFixedHeight(static_cast<int>(zoomed(32)) - 2 * 3);
  connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Return saves just as the button does.
  connect(field_, &QLineEdit::returnPressed, this, [this] { save(); });
  rows->addWidget(new FieldChrome(field_, 8, std::nullopt, block));

  auto* actions = new QWidget(block);
  auto* line = new QHBoxLayout(actions);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  keep_ = new AppButton(qtext(L10n("Keep It")), ButtonKind::ink, shifted(ControlSize::small, zoomStep()), actions);
  keep_->setObjectName("keepIt");
  keep_->setToolTip(plainToolTip(L10n("Keep it with this note to clear the decision.")));
  connect(keep_, &QAbstractButton::clicked, this, [this] { save(); });
  line->addWidget(keep_, 0, Qt::AlignVCenter);
  footnote_ = wrapped({}, 11.5, QFont::Normal, PaletteColor::muted, actions);
  footnote_->setObjectName("decisionFootnote");
  line->addWidget(footnote_, 1);
  rows->addWidget(actions);
  return block;
}

void PositionCard::refresh() {
  // A card without a decision has nothing that changes after it is built.
  if (!field_) return;
  // The words follow the stored note, while the button's enabled state follows the draft compared
  // with it. With nothing stored and "long term" typed, the heading still asks for a decision and
  // "Keep It" is enabled; once that is stored, the button reads "Change Note" and is disabled
  // until the text differs again.
  const bool empty = storedNote().empty();
  const bool editable = canEdit();
  heading_->setText(qtext(empty ? L10n("Hold it, or sell in your wallet") : L10n("Why you're holding it")));
  keep_->setText(qtext(empty ? L10n("Keep It") : L10n("Change Note")));
  keep_->setEnabled(!unchanged());
  field_->setEnabled(editable);
  std::string footnote;
  // The lock takes precedence over the stored note: while editing is off, the footnote explains
  // the wait even if a note exists.
  if (!editable) {
    footnote = L10n("You can add a note once Vornacle finishes reading your full history.");
  } else {
    footnote = empty ? L10n("Sales appear here on the next scan.") : L10n("Note added. No action needed.");
  }
  footnote_->setText(qtext(footnote));
}

}  // namespace qx::app
