/*
 * Lets the trader edit the rules file or a book, replays the text on past trades and shows the
 * findings beside it. Typed text goes through `setText`, which keeps a draft in the model and
 * calls `refresh`, which brings the controls in line with the state. `text_` is what is on screen,
 * `loaded_` the saved text it is compared with, `draftBase_` the saved text the draft grew from,
 * and `editing_` the open book, empty for the rules file. Replays answer through a callback. The
 * presenter opens and closes the sheet by the model's `editingRules` flag.
 */
#include "OwnRules/OwnRulesEditor.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/L10n.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "OwnRules/CodeEditor.h"
#include "OwnRules/FindBar.h"
#include "OwnRules/OwnRuleResult.h"
#include "OwnRules/RulesReference.h"
#include "Records/Fact.h"
#include "Sample/Sample.h"
#include "Theme/CodeLabel.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/PlainLabel.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Theme/WindowSheet.h"

namespace qx::app {

namespace {

/// A one-line label that gives up the middle of a text too long for it (a path keeps its
/// start and its file name).
class MiddleElidedLabel : public ThemedLabel {
 public:
  // The Ignored policy keeps a long path from asking the layout for its full width, which would
  // push the header's buttons aside.
  MiddleElidedLabel(double size, PaletteColor tint) : ThemedLabel({}, size, QFont::Normal, tint) {
    TextFit::paintsOwnText(this);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  // A zero width lets the row shrink below the text's length; the height still comes from the
  // label, so the line isn't cut.
  QSize minimumSizeHint() const override { return {0, ThemedLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // Shortened at paint time, so `text()` keeps the full path. The extra half pixel forgives
    // fractional text widths: a text 200.3 wide in a 200 pixel label is still drawn whole.
    const QString shown = QFontMetricsF(font()).elidedText(text(), Qt::ElideMiddle, contentsRect().width() + 0.5);
    painter.drawText(QRectF(contentsRect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
};

/// A widget filled with one palette colour, following the appearance.
void fill(QWidget* widget, PaletteColor colour) {
  // Without this a plain child widget doesn't paint its Window colour. The colour is looked up
  // once, at the call, so `restyle` has to call again when the theme changes.
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Theme::color(colour));
  widget->setPalette(palette);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

/// The problems area: as high as its rows up to a limit, then it scrolls.
class ProblemsArea : public QScrollArea {
 public:
  // Wrapped rows get taller as the area gets narrower, so the height is asked for at the
  // viewport's present width, or at the content's own width before the first layout. Rows 90 high
  // give 90; at no zoom, rows 400 high give 150 and scroll.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    if (!content) return {0, 0};
    const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
    const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return {content->sizeHint().width(), std::min(height, static_cast<int>(zoomed(150)))};
  }
  // The same as the hint, so a low window takes height from the editor above and not from the
  // problems.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    // A new width can wrap the rows differently, so the layout must ask for the height again.
    updateGeometry();
  }
};

}  // namespace

// A given `preview` is shown as the results and no replay is run on its account; a given `text`
// stands in for the draft and the file.
OwnRulesEditor::OwnRulesEditor(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                               std::optional<std::string> text, std::shared_ptr<const OwnRules> preview,
                               QWidget* parent)
    : QDialog(parent),
      published_(published),
      rulesModel_(rulesModel),
      ownRulesModel_(ownRulesModel),
      preview_(std::move(preview)) {
  setObjectName("ownRulesEditor");
  setWindowTitle(qtext(L10n("Your rules")));

  // 1.–4. The starting state: a given text, else the draft over the live file's text.
  if (text) {
    // All three are equal, so the given text starts with nothing to keep as a draft.
    text_ = loaded_ = draftBase_ = *text;
  } else {
    const auto draft = ownRulesModel_.rulesDraft();
    text_ = draft ? draft->text : *ownRulesModel_.rulesText;
    loaded_ = *ownRulesModel_.rulesText;
    draftBase_ = draft ? draft->base : *ownRulesModel_.rulesText;
    // A draft that grew from a text the file no longer holds raises the banner at once. With a
    // draft "A1" based on "A" and a file that now says "B", the editor shows "A1", compares it
    // with "B" and asks the trader which to keep.
    changedOutside_ = draft && *ownRulesModel_.rulesText != draft->base;
  }
  results_ = preview_;
  // The preview counts as a replay of the starting text, so the note about edited rules stays
  // hidden until the text differs.
  if (preview_) replayed_ = text_;

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The header row.
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(20, 14, 20, 14);
  row->setSpacing(10);
  auto* lead = new QVBoxLayout;
  lead->setSpacing(2);
  picker_ = new QToolButton;
  picker_->setObjectName("filePicker");
  picker_->setAutoRaise(true);
  picker_->setPopupMode(QToolButton::InstantPopup);
  picker_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  menu_ = new QMenu(picker_);
  menu_->setToolTipsVisible(true);
  picker_->setMenu(menu_);
  // Filled each time it opens, so the books listed are the ones the model has at that moment.
  connect(menu_, &QMenu::aboutToShow, this, [this] { buildPicker(); });
  lead->addWidget(picker_, 0, Qt::AlignLeft);
  note_ = new MiddleElidedLabel(12, PaletteColor::muted);
  note_->setObjectName("note");
  lead->addWidget(note_);
  row->addLayout(lead, 1);
  row->addSpacing(16);
  const ControlSize size = shifted(ControlSize::regular, zoomStep());
  chooseFolder_ = new AppButton(qtext(L10n("Choose a Folder…")), ButtonKind::edged, size);
  chooseFolder_->setToolTip(plainToolTip(
      L10n("Store your rules file in a folder of your choice, such as a git repo. Vornacle copies the file there.")));
  connect(chooseFolder_, &QAbstractButton::clicked, this, [this] { chooseFolder(); });
  replay_ = new AppButton(qtext(L10n("Replay")), ButtonKind::edged, size);
  replay_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  replay_->setToolTip(plainToolTip(L10n("Replay rules on your trades (Ctrl+Enter)")));
  connect(replay_, &QAbstractButton::clicked, this, [this] { replay(); });
  write_ = new AppButton(qtext(L10n("Write to File")), ButtonKind::edged, size);
  write_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  write_->setToolTip(
      plainToolTip(L10n("Save your rules to the rules file (Ctrl+S) so Vornacle picks them up on the Rules page.")));
  connect(write_, &QAbstractButton::clicked, this, [this] { write(); });
  done_ = new AppButton(qtext(L10n("Done")), ButtonKind::ink, size);
  connect(done_, &QAbstractButton::clicked, this, &QDialog::accept);
  for (auto* button : {chooseFolder_, replay_, write_, done_}) row->addWidget(button);
  root->addWidget(header);

  // The banner, while the file changed in another app under unsaved text.
  banner_ = new QWidget;
  banner_->setObjectName("changedOutsideBanner");
  auto* line = new QHBoxLayout(banner_);
  line->setContentsMargins(20, 10, 20, 10);
  line->setSpacing(12);
  line->addWidget(new ThemedLabel(symbolGlyph("doc.badge.ellipsis").value_or(QString()), 13, QFont::Normal,
                                  PaletteColor::body));
  line->addWidget(new ThemedLabel(qtext(L10n("The rules file changed in another app.")), 13, QFont::Normal,
                                  PaletteColor::ink));
  line->addStretch(1);
  const ControlSize small = shifted(ControlSize::small, zoomStep());
  loadIt_ = new AppButton(qtext(L10n("Load It")), ButtonKind::edged, small);
  connect(loadIt_, &QAbstractButton::clicked, this, [this] { loadIt(); });
  keepMine_ = new AppButton(qtext(L10n("Keep My Text")), ButtonKind::quiet, small);
  connect(keepMine_, &QAbstractButton::clicked, this, [this] { keepMyText(); });
  line->addWidget(loadIt_);
  line->addWidget(keepMine_);
  root->addWidget(banner_);
  root->addWidget(new HairlineRule);

  // The editor with its problems, and the results column.
  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  editor_ = new CodeEditor;
  editor_->setText(qs(text_));
  editor_->setMinimumWidth(static_cast<int>(zoomed(480)));
  // Connected after the first fill, so the starting text doesn't come back as an edit.
  connect(editor_, &CodeEditor::edited, this, [this](const QString& typed) { setText(typed.toStdString()); });
  findBar_ = new FindBar(*editor_);
  left->addWidget(findBar_);
  left->addWidget(editor_, 1);
  problems_ = new QWidget;
  problems_->setObjectName("problems");
  auto* problemsColumn = new QVBoxLayout(problems_);
  problemsColumn->setContentsMargins(0, 0, 0, 0);
  problemsColumn->setSpacing(0);
  problemsColumn->addWidget(new HairlineRule);
  problemsArea_ = new ProblemsArea;
  problemsArea_->setAccessibleName(qtext(L10n("Problems")));
  problemsArea_->setFrameShape(QFrame::NoFrame);
  problemsArea_->setWidgetResizable(true);
  problemsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  problemsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Fixed makes the layout take the area's `sizeHint` as its height; the editor above, with its
  // stretch, gets the rest.
  problemsArea_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  problemsColumn->addWidget(problemsArea_);
  left->addWidget(problems_);
  body->addLayout(left, 1);
  body->addWidget(new HairlineRule(Qt::Vertical));
  column_ = new QScrollArea;
  column_->setObjectName("resultsColumn");
  // Named for a screen reader: it takes the focus to scroll the replay's results with the keys.
  column_->setAccessibleName(qtext(L10n("Results")));
  column_->setFrameShape(QFrame::NoFrame);
  column_->setWidgetResizable(true);
  column_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_->setFixedWidth(static_cast<int>(zoomed(390)));
  auto* results = new QWidget;
  auto* stack = new QVBoxLayout(results);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  // Only this part is emptied and filled again by `refreshColumn`. The reference sits beside it in
  // the outer stack, so a new replay doesn't touch it.
  resultsPart_ = new QWidget;
  auto* part = new QVBoxLayout(resultsPart_);
  part->setContentsMargins(0, 0, 0, 0);
  part->setSpacing(16);
  stack->addWidget(resultsPart_);
  reference_ = new RulesReference;
  stack->addWidget(reference_);
  stack->addStretch(1);
  column_->setWidget(results);
  body->addWidget(column_);
  root->addLayout(body, 1);

  setMinimumSize(static_cast<int>(zoomed(940)), 640);
  // Has to come after the widgets are made, as it colours them and ends in a `refresh` that uses
  // nearly all of them.
  restyle();
  connect(&Theme::shared(), &Theme::changed, this, [this] { restyle(); });
  rulesWatch_ = ownRulesModel_.rulesText.subscribe([this] { rulesTextChanged(); });
  // A new review only redraws: the trade count and the cards' trips are taken from it, but the
  // rules are not replayed.
  reviewWatch_ = published_.review.subscribe([this] { refresh(); });
  refresh();
}

// A replay may still be running. Its callback looks at this flag before it touches the editor, so
// a late answer is dropped.
OwnRulesEditor::~OwnRulesEditor() { *alive_ = false; }

// Palettes and fonts hold values looked up from the theme, not links to it, so they are all set
// again here whenever the theme changes.
void OwnRulesEditor::restyle() {
  fill(this, PaletteColor::surface);
  fill(banner_, PaletteColor::well);
  fill(problems_, PaletteColor::lossSoft);
  fill(problemsArea_->viewport(), PaletteColor::lossSoft);
  // Null on the first run, from the constructor, since no problem rows have been made yet;
  // `refreshProblems` colours them itself.
  if (problemsArea_->widget()) fill(problemsArea_->widget(), PaletteColor::lossSoft);
  fill(column_->viewport(), PaletteColor::ground);
  if (column_->widget()) fill(column_->widget(), PaletteColor::ground);
  QFont font = Theme::ui(19, QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
  picker_->setFont(font);
  QPalette palette = picker_->palette();
  palette.setColor(QPalette::ButtonText, Theme::color(PaletteColor::ink));
  picker_->setPalette(palette);
  editor_->setPoints(CodeEditor::defaultPoints());
  refresh();
}

bool OwnRulesEditor::sample() const { return published_.showsSample(); }

// An empty `editing_` stands for the trader's own rules file; a value is the name of the open
// book.
std::filesystem::path OwnRulesEditor::fileURL() const {
  return editing_ ? ownRulesModel_.bookURL(*editing_) : ownRulesModel_.rulesFile();
}

std::string OwnRulesEditor::diskText() const {
  if (!editing_) return *ownRulesModel_.rulesText;
  for (const auto& book : ownRulesModel_.books()) {
    if (book.name == *editing_) return book.text;
  }
  // A book that is no longer in the model's list falls back to the text last loaded, so Load It
  // and Keep My Text still have something to work from.
  return loaded_;
}

// The order decides what wins: the sample's notice hides everything else, and a failure hides the
// path until a later write, folder choice or opened file succeeds and clears it.
QString OwnRulesEditor::note() const {
  if (sample() && editing_) return qtext(L10n("Sample ruleset. Vornacle doesn't save it to a file."));
  if (sample()) return qtext(L10n("Sample rules. Vornacle doesn't write them to a file."));
  if (failure_) return qs(*failure_);
  const std::string path = fileURL().string();
  if (!unsaved()) return qs(path);
  return qtext(L10n("%@ · changes not saved to file", {path}));
}

// Derives the controls from the state and starts no replay, so it can be called after any change,
// and more than once in a row. Change the state first and call this last.
void OwnRulesEditor::refresh() {
  picker_->setText(editing_ ? qs(*editing_) : qtext(L10n("Your rules")));
  picker_->setEnabled(!unsaved());
  picker_->setToolTip(plainToolTip(
      unsaved() ? L10n("Save or undo your changes before opening another file.")
                : L10n("Your rules file, or a book: another set of rules Vornacle runs on your trades alongside yours.")));
  note_->setText(note());
  note_->setToolTip(plainToolTip(note().toStdString()));
  // The failure colour must follow the same rule as `note`, which shows no failure while the
  // sample is on; otherwise the sample's notice would turn red.
  if (auto* label = dynamic_cast<ThemedLabel*>(note_)) label->setTint(failure_ && !sample() ? PaletteColor::loss : PaletteColor::muted);
  chooseFolder_->setEnabled(!sample() && !editing_);
  const QString replayTitle = qtext(replaying_ ? L10n("Replaying…") : L10n("Replay"));
  if (replay_->text() != replayTitle) {
    replay_->setText(replayTitle);
    // A button's new title sets its key from the title's mnemonic: the key is given again.
    replay_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
  }
  // A disabled button's shortcut is off as well, so Ctrl+Enter can't start a second replay while
  // one runs.
  replay_->setEnabled(!replaying_);
  write_->setEnabled(!sample() && unsaved());
  banner_->setVisible(changedOutside_);
  // The parsed text marks the lines with problems as the trader types.
  const RuleFile parsed = RuleFile::read(text_);
  // A set, so a line with two problems is marked once.
  std::set<int> lines;
  for (const auto& problem : parsed.problems) lines.insert(problem.line);
  editor_->setMarked(lines);
  refreshProblems(parsed);
  refreshColumn();
}

// Splits a problem's text in three: the sentence to read, the title of the list and the words the
// rules know. If the list or the end of the sentence before it isn't found, the whole text comes
// back as the lead and nothing is folded away.
OwnRulesEditor::ProblemParts OwnRulesEditor::parts(const std::string& text, const std::vector<std::string>& known) {
  ProblemParts out{text, {}, {}};
  if (known.empty()) return out;
  std::string joined;
  for (const auto& key : known) joined += (joined.empty() ? "" : ", ") + key;
  // Found only if the message lists the words in the same order and with the same ", " between
  // them. The last match is taken, as the list comes at the end.
  const auto at = text.rfind(joined);
  if (at == std::string::npos) return out;
  // The lead ends with the sentence before the list's title: "…token.change_8h." then
  // " Known facts: " then the list.
  const std::string before = text.substr(0, at);
  // The space matters: in "No token.change_8h. Known facts: " the dot inside the name has none
  // after it, so the match is the dot that ends the sentence.
  const auto sentence = before.rfind(". ");
  if (sentence == std::string::npos) return out;
  std::string title = before.substr(sentence + 2);
  while (!title.empty() && (title.back() == ' ' || title.back() == ':')) title.pop_back();
  // The lead keeps its full stop. In the example above it is "No token.change_8h." and the title,
  // with its colon and space taken off, is "Known facts".
  out.lead = before.substr(0, sentence + 1);
  out.listTitle = title;
  out.list = known;
  return out;
}

void OwnRulesEditor::refreshProblems(const RuleFile& parsed) {
  problems_->setVisible(!parsed.problems.empty());
  std::vector<std::string> texts;
  for (const auto& problem : parsed.problems) texts.push_back(std::to_string(problem.line) + "\n" + problem.text());
  // The rows are made again only when the problems changed, not on every keystroke.
  if (texts == problemTexts_ && problemsArea_->widget()) return;
  problemTexts_ = std::move(texts);
  // These point into the old rows, which `setWidget` deletes below, so they are dropped together
  // with them.
  problemRows_.clear();
  listToggles_.clear();
  problemLists_.clear();
  auto* rows = new QWidget;
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(7);
  for (const auto& problem : parsed.problems) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* mark = new ThemedLabel(symbolGlyph("exclamationmark.triangle.fill").value_or(QString()), 11, QFont::Normal,
                                 PaletteColor::loss);
    mark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(mark, 0, Qt::AlignTop);
    const ProblemParts split = parts(problem.text(), Fact::known());
    line->addWidget(plainLabel(split.lead, 12.5, QFont::Normal, PaletteColor::ink, nullptr, true), 1);
    auto* row = new BareButton(content);
    row->setObjectName("problemRow");
    row->setToolTip(plainToolTip(L10n("Go to line %lld", {static_cast<long long>(problem.line)})));
    row->setAccessibleName(qtext(problem.text()));
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Copied, because `parsed` belongs to the caller's `refresh` and is gone by the time of a
    // click.
    const int at = problem.line;
    connect(row, &QAbstractButton::clicked, this, [this, at] { editor_->setGoTo(at); });
    problemRows_.push_back(row);
    column->addWidget(row);
    if (!split.list.empty()) {
      // The words the rules know, folded under the problem: there to look up, not to read
      // through before the next problem.
      std::string names;
      for (const auto& name : split.list) names += (names.empty() ? "" : "  ") + name;
      auto* list = new CodeLabel(names, 11.5, true);
      list->setContentsMargins(static_cast<int>(std::ceil(zoomed(19))), 0, 0, 0);
      list->hide();
      const QString title = qtext(Display::inflected("%@: ^[%lld name](inflect: true)",
                                                    {split.listTitle, static_cast<long long>(split.list.size())}));
      auto* toggle = new AppButton(symbolGlyph("chevron.forward").value_or(QString()) + " " + title, ButtonKind::quiet,
                                   shifted(ControlSize::small, zoomStep()));
      toggle->setAccessibleName(title);
      // The list is the receiver, so the connection ends with it when the rows are replaced.
      connect(toggle, &QAbstractButton::clicked, list, [this, list, toggle, title] {
        list->setVisible(!list->isVisible());
        // The area's height comes from its rows, so opening or closing a list has to make the
        // layout ask again.
        problemsArea_->updateGeometry();
        toggle->setText(symbolGlyph(list->isVisible() ? "chevron.down" : "chevron.forward").value_or(QString()) + " " + title);
      });
      auto* indent = new QHBoxLayout;
      indent->setContentsMargins(static_cast<int>(std::ceil(zoomed(13))), 0, 0, 0);
      indent->addWidget(toggle, 0, Qt::AlignLeft);
      indent->addStretch(1);
      column->addLayout(indent);
      column->addWidget(list);
      listToggles_.push_back(toggle);
      problemLists_.push_back(list);
    }
  }
  // The scroll area takes ownership of the new rows and deletes the ones it held.
  problemsArea_->setWidget(rows);
  // Coloured here because `restyle` reached only the rows that existed when it last ran.
  fill(rows, PaletteColor::lossSoft);
  problemsArea_->updateGeometry();
}

// Works in two steps: the cards are built again only when their inputs changed, while the note
// about edited rules is settled on every call.
void OwnRulesEditor::refreshColumn() {
  const auto review = *published_.review;
  // Typing changes none of these, so a keystroke doesn't rebuild the cards. `columnBuilt_` forces
  // the first build, when the remembered values may already match.
  if (!columnBuilt_ || columnResults_ != results_ || columnReview_ != review || columnReplaying_ != replaying_) {
    columnBuilt_ = true;
    columnResults_ = results_;
    columnReview_ = review;
    columnReplaying_ = replaying_;
    auto* part = static_cast<QVBoxLayout*>(resultsPart_->layout());
    // The layout owns its items but not their widgets, so both are deleted; `takeAt` returns null
    // once it is empty.
    while (auto* item = part->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    resultCards_.clear();
    // Cleared with the widgets they pointed to. The accessors below read null as not shown, so a
    // part that isn't made again is reported as gone.
    heading_ = staleNote_ = progress_ = placeholder_ = nullptr;
    // Results come before progress: during a second replay the old cards stay on screen, and the
    // bar appears only when there are none. Results without an insight count as none, so they end
    // in the placeholder.
    if (results_ && !results_->insights.empty() && review) {
      // What the last replay did, one card per rule that gave a finding.
      heading_ = new Eyebrow(qtext(Display::inflected("Replay on your ^[%lld closed trade](inflect: true)",
                                                      {static_cast<long long>(review->stats.scored)})),
                             PaletteColor::accent);
      heading_->setObjectName("resultsHeading");
      part->addWidget(heading_);
      staleNote_ = plainLabel(L10n("You've edited the rules since this replay. Press Ctrl+Enter to run it again."), 12, QFont::Normal, PaletteColor::muted, nullptr, true);
      staleNote_->setObjectName("staleNote");
      part->addWidget(staleNote_);
      // Built once for all the cards. It points into `review`, which lives to the end of this
      // call, and the cards use it only while they are constructed.
      const auto trips = OwnRuleResult::tripsById(review->trips);
      // An id with no entry gives an empty optional, and the card then leaves out that part.
      const auto entry = [](const auto& map, const std::string& id) {
        const auto found = map.find(id);
        return found == map.end() ? std::nullopt : std::optional(found->second);
      };
      for (const Insight& insight : results_->insights) {
        auto* card =
            new OwnRuleResult(insight, entry(results_->trust, insight.id), entry(results_->sensitivity, insight.id),
                              entry(results_->ranges, insight.id), trips, published_.calendar());
        resultCards_.push_back(card);
        part->addWidget(card);
      }
    } else if (replaying_) {
      auto* bar = new QProgressBar;
      // An empty range makes the bar a busy indicator, as the replay reports no steps.
      bar->setRange(0, 0);
      bar->setTextVisible(false);
      bar->setFixedWidth(static_cast<int>(zoomed(120)));
      progress_ = bar;
      part->addWidget(progress_);
    } else {
      placeholder_ = plainLabel(L10n("Write a rule on the left, then press Ctrl+Enter. Vornacle replays it against your "
                                     "trades and shows the impact."), 13, QFont::Normal, PaletteColor::body, nullptr, true);
      placeholder_->setObjectName("resultsPlaceholder");
      part->addWidget(placeholder_);
    }
  }
  // Compares texts and keeps no "edited" flag, so undoing back to the replayed text hides the note
  // again.
  if (staleNote_) staleNote_->setVisible(!replayed_ || *replayed_ != text_);
}

// Asks whether the note itself was hidden, not `isVisible`, which would also be false while the
// window isn't on screen.
bool OwnRulesEditor::staleNoteShown() const { return staleNote_ && !staleNote_->isHidden(); }
bool OwnRulesEditor::progressShown() const { return progress_ != nullptr; }
bool OwnRulesEditor::placeholderShown() const { return placeholder_ != nullptr; }
QString OwnRulesEditor::resultsHeading() const {
  // The cast holds as long as `refreshColumn` puts nothing but an `Eyebrow`, a themed label, into
  // `heading_`.
  return heading_ ? static_cast<ThemedLabel*>(heading_)->text() : QString();
}

void OwnRulesEditor::setText(const std::string& text) {
  // Also ends the round trip with the editor: `text_` is set before the editor is filled, so if
  // that fill is reported as an edit, it is equal here and stops.
  if (text == text_) return;
  text_ = text;
  editor_->setText(qs(text_));
  keepDraft();
  refresh();
}

// Stores the text with the saved text it grew from, which is how a later opening can tell that the
// file has changed. With "A" loaded, typing "AB" stores a draft; deleting the "B" hands over an
// empty one, which removes it.
void OwnRulesEditor::keepDraft() {
  std::optional<RulesDraft> draft;
  if (text_ != loaded_) draft = RulesDraft{text_, draftBase_};
  if (editing_) {
    ownRulesModel_.setBookDraft(draft, *editing_);
  } else {
    ownRulesModel_.setRulesDraft(draft);
  }
}

void OwnRulesEditor::replay() {
  // Copied, as the trader may go on typing before the answer comes.
  const std::string t = text_;
  replaying_ = true;
  refresh();
  ownRulesModel_.testRules(t, [this, alive = std::weak_ptr<bool>(alive_), t](std::shared_ptr<const OwnRules> result) {
    // Checked before any member is used: an expired pointer or a false flag means that the editor
    // is gone.
    const auto living = alive.lock();
    if (!living || !*living) return;
    results_ = std::move(result);
    // The text that was sent, not `text_`: if the trader typed during the replay the two differ,
    // and the new results are at once marked as out of date.
    replayed_ = t;
    replaying_ = false;
    refresh();
  });
}

void OwnRulesEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends this event each time the window is shown again; the first replay should run once.
  if (appeared_) return;
  appeared_ = true;
  if (!preview_) replay();
}

void OwnRulesEditor::rulesTextChanged() {
  const std::string& now = *ownRulesModel_.rulesText;
  // Ignored while a book is open, but not lost: going back to the rules file through the picker
  // reads the text afresh and compares it with the draft's base.
  if (editing_ || now == loaded_ || preview_) return;
  if (unsaved()) {
    // Neither the text nor its base is touched here: the banner's two buttons decide which version
    // stays.
    changedOutside_ = true;
    refresh();
    return;
  }
  // Has to come before `setText`, which keeps a draft whenever the text differs from `loaded_`;
  // the other way round, the file's own text would be stored as an unsaved change.
  loaded_ = draftBase_ = now;
  setText(now);
  keepDraft();
  refresh();
  replay();
}

// `text` is the saved version. A stored draft goes before it on screen, and the banner comes up if
// that draft grew from a different version.
void OwnRulesEditor::openFile(const std::optional<std::string>& book, const std::string& text) {
  // Set first, because the note and the picker's title that `refresh` works out depend on which
  // file is open.
  editing_ = book;
  const auto draft = book ? ownRulesModel_.bookDraft(*book) : ownRulesModel_.rulesDraft();
  loaded_ = text;
  draftBase_ = draft ? draft->base : text;
  changedOutside_ = draft && draft->base != text;
  failure_ = std::nullopt;
  text_ = draft ? draft->text : text;
  editor_->setText(qs(text_));
  refresh();
  replay();
}

void OwnRulesEditor::write() {
  // The save comes before the draft is removed, so if it throws, the removal is never reached.
  try {
    if (editing_) {
      ownRulesModel_.saveBook(*editing_, text_);
      ownRulesModel_.setBookDraft(std::nullopt, *editing_);
    } else {
      ownRulesModel_.saveRules(text_);
      ownRulesModel_.setRulesDraft(std::nullopt);
    }
  } catch (const std::exception& error) {
    // Nothing is lost: the text and its draft stay as they were.
    failure_ = L10n("Vornacle can't write the rules file: %@", {std::string(error.what())});
    refresh();
    return;
  }
  // The saved text is now the one later edits are compared with, so the note goes back to the
  // plain path and the write button turns off.
  loaded_ = draftBase_ = text_;
  failure_ = std::nullopt;
  refresh();
  replay();
}

void OwnRulesEditor::chooseFolder() {
  auto* panel = new QFileDialog(WindowSheet::host() ? WindowSheet::host() : this);
  // The panel outlives this function, since `open` returns at once; it deletes itself when closed,
  // and the choice arrives through the signal.
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setFileMode(QFileDialog::Directory);
  panel->setOption(QFileDialog::ShowDirsOnly);
  panel->setDirectory(qs(ownRulesModel_.rulesFolder->string()));
  // The button of the panel that chooses the folder of the rules file
  panel->setLabelText(QFileDialog::Accept, qtext(L10n("Choose")));
  connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    if (!folder.isEmpty()) useFolder(folder.toStdString());
  });
  panel->open();
}

void OwnRulesEditor::useFolder(const std::filesystem::path& folder) {
  try {
    // If the model refuses the folder, the text, its base and any earlier draft are left alone and
    // only the note changes.
    ownRulesModel_.setRulesFolder(folder);
  } catch (const std::exception& error) {
    failure_ = L10n("Vornacle can't use this folder: %@", {std::string(error.what())});
    refresh();
    return;
  }
  failure_ = std::nullopt;
  if (unsaved()) {
    // Unsaved text stays on screen but is measured against the rules text the model holds after
    // the move. With "X" typed and "B" in the model, the stored draft becomes "X" based on "B".
    loaded_ = draftBase_ = *ownRulesModel_.rulesText;
    keepDraft();
    refresh();
    return;
  }
  loaded_ = draftBase_ = *ownRulesModel_.rulesText;
  text_ = loaded_;
  editor_->setText(qs(text_));
  // The text now equals `loaded_`, so this removes any stored draft.
  keepDraft();
  refresh();
  replay();
}

// Takes the saved version and gives up the typed one: the stored draft goes too, or the next
// opening would bring it back.
void OwnRulesEditor::loadIt() {
  const std::string disk = diskText();
  loaded_ = draftBase_ = disk;
  text_ = disk;
  editor_->setText(qs(text_));
  changedOutside_ = false;
  if (editing_) {
    ownRulesModel_.setBookDraft(std::nullopt, *editing_);
  } else {
    ownRulesModel_.setRulesDraft(std::nullopt);
  }
  refresh();
  replay();
}

// Keeps the typed text and changes only what it is compared with. With "A1" typed over "A" and "B"
// on disk, the draft becomes "A1" based on "B", so opening it again raises no banner. The text is
// the same, so no replay is needed.
void OwnRulesEditor::keepMyText() {
  const std::string disk = diskText();
  loaded_ = draftBase_ = disk;
  changedOutside_ = false;
  // The draft now starts from the other app's version, so a write replaces it.
  keepDraft();
  refresh();
}

// Hands out the menu filled without opening it. Each call clears the menu first, so actions taken
// from an earlier call are no longer valid.
QMenu* OwnRulesEditor::pickerMenu() const {
  const_cast<OwnRulesEditor*>(this)->buildPicker();
  return menu_;
}

void OwnRulesEditor::buildPicker() {
  menu_->clear();
  // The rules text is read at the click, not when the menu is built, so a change in between is
  // picked up.
  connect(menu_->addAction(qtext(L10n("Your Rules"))), &QAction::triggered, this,
          [this] { openFile(std::nullopt, *ownRulesModel_.rulesText); });
  const auto books = ownRulesModel_.books();
  if (!books.empty()) {
    menu_->addSection(qtext(L10n("Books")));
    for (const auto& book : books) {
      auto* item = menu_->addAction(qs(book.name));
      // The book is copied into the handler, since `books` is gone when this function returns.
      connect(item, &QAction::triggered, this, [this, book] { openFile(book.name, book.text); });
    }
  }
  const auto review = *published_.review;
  // New books are offered only for real trades, below the limit on their number, and once there is
  // a review, whose trips the starters are worked out from.
  if (!sample() && books.size() < OwnRulesModel::maxBooks && review) {
    menu_->addSection(qtext(L10n("New Book")));
    const auto live =
        ShadowBook::Policy::live(*rulesModel_.adopted, review->trips, published_.calendar(), published_.now());
    // Each starter is a pair: the name shown in the menu and the text the new book begins with.
    for (const auto& starter : ShadowReport::starters(live)) {
      auto* item = menu_->addAction(qs(starter.first));
      connect(item, &QAction::triggered, this, [this, starter] { newBook(starter.first, starter.second); });
    }
  }
}

void OwnRulesEditor::newBook(const std::string& name, const std::string& text) {
  std::string made;
  try {
    // The model returns the name the book was made under, and that name, not the one asked for, is
    // used to open it.
    made = ownRulesModel_.newBook(name, text);
  } catch (const std::exception& error) {
    // Staying silent would leave the trader looking for a book that was never written.
    failure_ = L10n("Vornacle can't make the book: %@", {std::string(error.what())});
    refresh();
    return;
  }
  // Outside the `try`, so trouble while opening isn't reported as a failure to make the book.
  // Opening also starts the first replay of its text.
  openFile(made, text);
}

// ---- Presenting ---------------------------------------------------------------------------------

OwnRulesPresenter::OwnRulesPresenter(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                                     QWidget* window)
    : QObject(window), published_(published), rulesModel_(rulesModel), ownRulesModel_(ownRulesModel), window_(window) {
  // The sheet opens from the event loop, not from inside the change that asked for it.
  watch_ = ownRulesModel_.editingRules.subscribe([this] {
    if (*ownRulesModel_.editingRules) {
      // The flag may be set again while the sheet is up; a second sheet isn't queued then.
      if (!shown())
        QMetaObject::invokeMethod(
            this, [this] { present(); }, Qt::QueuedConnection);
    } else if (shown()) {
      // Ends in the dialog's `finished` signal, like the other ways of closing.
      sheet_->reject();
    }
  });
  // The flag may already be on before this watcher exists, and the subscription above is written
  // for later changes, so it is looked at once here.
  if (*ownRulesModel_.editingRules)
    QMetaObject::invokeMethod(
        this, [this] { present(); }, Qt::QueuedConnection);
}

// A sheet that is closed but not yet deleted counts as not shown.
bool OwnRulesPresenter::shown() const { return sheet_ && sheet_->isVisible(); }

void OwnRulesPresenter::present() {
  // Checked again because the call was queued: by now the flag may be off, or an earlier queued
  // call may have opened the sheet.
  if (shown() || !*ownRulesModel_.editingRules) return;
  sheet_ = new OwnRulesEditor(published_, rulesModel_, ownRulesModel_, std::nullopt, nullptr, window_);
  // Each opening makes a new editor and each closing deletes it; unsaved text survives because the
  // model holds the draft.
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  // Done, Escape and a rejection from the watcher all come through here, so the flag can't stay on
  // after the sheet has closed and block the next request.
  connect(sheet_, &QDialog::finished, this, [this] { ownRulesModel_.editingRules = false; });
  sheet_->open();
}

}  // namespace qx::app
