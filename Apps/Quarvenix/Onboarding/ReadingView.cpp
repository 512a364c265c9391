/*
 * Draws the screen shown while wallets are being read, together with the arithmetic behind it. The
 * static functions turn progress into texts, shares and estimates without touching a widget.
 * rebuild reads the current values, taking progress and time left from the preview if there is
 * one, and lays out the whole column again; a change in a watched field of the review model queues
 * such a rebuild. walletsCard, row, notifyControl and advice each build one part under column_,
 * and the next rebuild empties that column before it adds anything.
 */
#include "Onboarding/ReadingView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Fmt.h"
#include "Foundation/L10n.h"
#include "Model/Review/ReviewModel.h"
#include "Onboarding/NeedsYou.h"
#include "Onboarding/ReportPrimer.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Marks.h"
#include "Theme/NetworkMark.h"
#include "Theme/Tabs.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

using Read = ReviewProgress::Read;

// Rounds to the nearest whole number for Qt's integer sizes: a zoomed length of 7.6 gives 8, where
// a plain cast would give 7.
int z(double length) { return static_cast<int>(std::lround(zoomed(length))); }

// Joins several lambdas into one callable for std::visit by bringing the call operator of each
// into one overload set. The visits below name the alternatives one by one, so a new alternative
// without its lambda doesn't compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Deduces the template arguments from the lambdas listed in the braces.
template <class... F>
Overload(F...) -> Overload<F...>;

/// A capsule bar with its leading share filled.
class ShareBar : public QWidget {
 public:
  ShareBar(double share, PaletteColor fill, PaletteColor track, double trackOpacity, double least, QWidget* parent)
      : QWidget(parent), share_(share), fill_(fill), track_(track), trackOpacity_(trackOpacity), least_(least) {
    setFixedHeight(z(6));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // least_ is a floor in widget units and not a share. On a bar 200 wide with a floor of 4, a
    // share of 0.01 comes to 2 and is drawn as 4. Shares outside 0 to 1 are clamped before that.
    const double w = std::max(least_, std::clamp(share_, 0.0, 1.0) * width());
    paintCapsuleBar(painter, QRectF(rect()), Theme::color(track_, trackOpacity_), w, Theme::color(fill_));
  }

 private:
  double share_;
  PaletteColor fill_;
  PaletteColor track_;
  double trackOpacity_;
  double least_;
};

/// A small ring that stands for work under way (drawn still: the screen redraws with every
/// progress report).
class Spinner : public QWidget {
 public:
  Spinner(double size, QWidget* parent) : QWidget(parent) { setFixedSize(z(size), z(size)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::color(PaletteColor::muted), 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. This one
    // starts at the top and runs 270 degrees clockwise, which leaves the upper left quarter open.
    // The inset of 1.5 keeps the pen, 2 wide, inside the widget.
    painter.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, -270 * 16);
  }
};


/// Draws the 1-point hairline rule along a row's top edge.
class RuledRow : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The rows built on this class give their layouts a top margin of 1, which keeps their contents
  // off the line.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), Theme::color(PaletteColor::hairline));
  }
};

}  // namespace

// ---- Plain figures -------------------------------------------------------------------

ReadingView::Described ReadingView::describe(const Read::State& state) {
  // Gives each state a short status, a longer detail and the filled fraction of its bar. An absent
  // fraction means that the share isn't known: share() counts it as 0, and done() never takes it
  // for finished.
  return std::visit(
      Overload{
          [](const Read::Fetching& f) {
            // A total below 1 gives 0 and avoids a division by zero; 321 of 1,284 gives 0.25. The
            // result isn't clamped here, so a count past its total gives more than 1, and the
            // users of the fraction have to limit it.
            const double fraction = f.of < 1 ? 0.0 : static_cast<double>(f.done) / static_cast<double>(f.of);
            // Transactions read of a wallet's total
            // Counts of thousands read as the trader reads figures elsewhere: "1,284".
            return Described{L10n("%@ of %@", {Fmt::decimal(static_cast<double>(f.done), 0),
                                                Fmt::decimal(static_cast<double>(f.of), 0)}),
                             Display::inflected("%lld of ^[%lld transaction](inflect: true)", {f.done, f.of}),
                             fraction};
          },
          [](const Read::Finished& f) {
            // Transactions read of a wallet
            auto detail = f.olderUnread < 1
                              ? Display::inflected("^[%lld transaction](inflect: true) read", {f.transactions})
                              : Display::inflected("^[%lld transaction](inflect: true) read · %lld left",
                                                   {f.transactions, f.olderUnread});
            // The fraction is 1 even when older transactions are left unread: the bar is full and
            // the row counts as finished, while the detail says how many are left.
            return Described{L10n("%@ read", {Fmt::decimal(static_cast<double>(f.transactions), 0)}), std::move(detail),
                             1.0};
          },
          [](const Read::Skipped& s) { return Described{L10n("not read"), Display::capitalized(s.reason), std::nullopt}; },
          [](const Read::Waiting&) {
            return Described{L10n("queued"), L10n("Vornacle will read it after the items above"), std::nullopt};
          },
          [](const Read::Cached&) {
            return Described{L10n("done"), L10n("Vornacle already has this history and won't re-read it."), 1.0};
          },
          [](const Read::Started&) { return Described{L10n("started"), L10n("Reading history…"), std::nullopt}; },
          [](const Read::Listing&) { return Described{L10n("started"), L10n("Finding transactions…"), std::nullopt}; },
      },
      state);
}

// The exact comparison works because Finished and Cached carry a literal 1.0. A read still in
// Fetching also counts as done once its two counts are equal, as their quotient is then exactly 1.
bool ReadingView::done(const Read::State& state) {
  const auto fraction = describe(state).fraction;
  return fraction && *fraction == 1.0;
}

// The reads fill the first 0.8 of the whole, and the steps after them share the last 0.2.
double ReadingView::share(const ReviewProgress& progress) {
  if (progress.reads.empty()) return 0;
  // Maps a place within the last fifth onto the whole: 0.50 becomes 0.8 + 0.2 × 0.50 = 0.9. If a
  // step's number were lower than that of the step before it, the bar would move back.
  const auto milestone = [](double s) { return 0.8 + 0.2 * s; };
  const double value = std::visit(
      Overload{
          [&](const ReviewProgress::Reading&) {
            double sum = 0;
            for (const auto& read : progress.reads) sum += describe(read.state).fraction.value_or(0);
            // A plain mean in which each read weighs the same, however long its history. One
            // finished read and one at half give 0.8 × 1.5 / 2 = 0.6. The early return above rules
            // out a division by zero.
            return 0.8 * sum / static_cast<double>(progress.reads.size());
          },
          [&](const ReviewProgress::Matching&) { return milestone(0.10); },
          [&](const ReviewProgress::Fees&) { return milestone(0.20); },
          [&](const ReviewProgress::Pricing&) { return milestone(0.35); },
          [&](const ReviewProgress::Naming&) { return milestone(0.45); },
          [&](const ReviewProgress::Context&) { return milestone(0.50); },
          [&](const ReviewProgress::TokenAges&) { return milestone(0.50); },
          [&](const ReviewProgress::Paths& p) {
            // This step moves with its own count from 0.55 to 0.75: 5 of 10 gives 0.65, which
            // makes 0.93 of the whole. A total of 0 stays at 0.55.
            return milestone(p.of > 0 ? 0.55 + 0.2 * static_cast<double>(p.done) / static_cast<double>(p.of) : 0.55);
          },
          [&](const ReviewProgress::Market&) { return milestone(0.80); },
          [&](const ReviewProgress::Linking&) { return milestone(0.90); },
          [&](const ReviewProgress::Checking&) { return milestone(0.90); },
          [&](const ReviewProgress::Testing&) { return milestone(0.95); },
      },
      progress.step);
  // A count that ran past its total (done above of) must not carry the share past the end.
  if (!std::isfinite(value)) return 0;
  // std::clamp would hand a NaN back unchanged, so the finite test has to come first.
  return std::clamp(value, 0.0, 1.0);
}

// Needs both a note on Solana and a Solana read in the progress. The answer picks the 7 day
// wording over the 30 day one and adds a step to the indicator.
bool ReadingView::glance(const std::optional<std::string>& solanaNote, const std::optional<ReviewProgress>& progress) {
  if (!solanaNote || !progress) return false;
  const auto& solana = Network::solana().id();
  return std::any_of(progress->reads.begin(), progress->reads.end(),
                     [&](const Read& read) { return read.network.id() == solana; });
}

// Having no progress yet counts as new history. A progress whose reads are all cached doesn't, and
// neither does one with no reads, since any_of is false on an empty range. rebuild leaves out the
// steps, the notify control and the primer when this is false.
bool ReadingView::newHistory(const std::optional<ReviewProgress>& progress) {
  if (!progress) return true;
  return std::any_of(progress->reads.begin(), progress->reads.end(),
                     [](const Read& read) { return !std::holds_alternative<Read::Cached>(read.state); });
}

// The first entry is the step under way, which matches the index 0 that rebuild passes to the
// indicator. With glance set and 18,100 seconds left, the first of three steps reads "about 5
// hours" and the other two read "then".
std::vector<StepIndicator::Step> ReadingView::steps(bool glance, std::optional<double> secondsLeft) {
  std::vector<std::string> titles;
  if (glance) titles.push_back(L10n("Last 7 days"));
  titles.push_back(L10n("Last 30 days"));
  titles.push_back(L10n("All history"));
  std::vector<StepIndicator::Step> list;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    std::string detail;
    if (i > 0) {
      // A step of the first read after the one under way
      detail = L10n("then");
    } else if (secondsLeft) {
      // Time left on the first read
      detail = L10n("about %@", {NeedsYou::roughly(*secondsLeft)});
    } else {
      // The step of the first read under way
      detail = L10n("now");
    }
    list.push_back({titles[i], detail});
  }
  return list;
}

// Gives advice only while a Solana read is fetching, started or listing. Reads on other networks,
// and Solana reads that are waiting, skipped, cached or finished, don't count.
std::optional<ReadingView::SlowSolana> ReadingView::slowSolana(const std::optional<std::string>& solanaNote,
                                                               const std::optional<ReviewProgress>& progress,
                                                               std::optional<double> secondsLeft) {
  if (!solanaNote || !progress) return std::nullopt;
  const auto& solana = Network::solana().id();
  bool busy = false;
  std::int64_t left = 0;
  for (const auto& read : progress->reads) {
    if (read.network.id() != solana) continue;
    if (const auto* fetching = std::get_if<Read::Fetching>(&read.state)) {
      busy = true;
      // Each remainder is held at 0 or above, so a read that ran past its total can't lower what
      // the others have left. Started and listing reads have no count and only mark the work as
      // busy.
      left += std::max<std::int64_t>(0, fetching->of - fetching->done);
    } else if (std::holds_alternative<Read::Started>(read.state) || std::holds_alternative<Read::Listing>(read.state)) {
      busy = true;
    }
  }
  if (!busy) return std::nullopt;
  // The remaining count over 10 becomes ownSeconds: 3,000 left gives 300. It can be 0 when the
  // busy reads haven't reported a count.
  SlowSolana slow{left, static_cast<double>(left) / 10.0, std::nullopt};
  // An absent, infinite or NaN estimate, or one of 30 seconds or less, leaves publicSeconds empty.
  // advice then shows a sentence in place of the two bars.
  if (secondsLeft && std::isfinite(*secondsLeft) && *secondsLeft > 30) slow.publicSeconds = *secondsLeft;
  return slow;
}

// The negated comparison also catches NaN, which a plain test for zero or less would let through.
// 300 against 6,000 seconds gives 0.05, and an own time longer than the public one is cut to 1.
double ReadingView::ownShare(double ownSeconds, double publicSeconds) {
  if (!(publicSeconds > 0)) return 1;
  return std::clamp(ownSeconds / publicSeconds, 0.0, 1.0);
}

// Takes the same flag as steps and about, so that all three name the same first span of history.
std::string ReadingView::intro(bool glance) {
  return glance ? L10n("Your report opens after loading the last 7 days, then Vornacle reads the rest of your history.")
                : L10n("Your report opens after loading the last 30 days, then Vornacle reads the rest of your history.");
}

std::string ReadingView::about(bool glance) {
  return glance ? L10n("For wallets with longer history, Vornacle loads the last 7 days first, then the last 30 days, "
                       "then the rest of your history. Each pass updates the report while keeping your changes.")
                : L10n("For wallets with longer history, Vornacle loads the last 30 days first, then scans the rest of "
                       "your history. The full report replaces the initial one, keeping your changes.");
}

// ---- The screen ----------------------------------------------------------------------

ReadingView::ReadingView(ReviewModel& reviewModel, std::optional<Preview> preview, QWidget* parent)
    : QWidget(parent), reviewModel_(reviewModel), preview_(std::move(preview)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // Named for a screen reader: it takes the focus to scroll the screen with the keys.
  scroll->setAccessibleName(qtext(L10n("Reading your wallets")));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* centre = new QHBoxLayout(page);
  centre->setContentsMargins(32, 72, 32, 48);
  centre->addStretch(1);
  column_ = new QWidget(page);
  column_->setMaximumWidth(z(600));
  column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The parent argument installs the layout on column_. rebuild gets it back from there and casts
  // it without a check, so it has to stay a QVBoxLayout.
  new QVBoxLayout(column_);
  // Against the stretch of 1 on either side, 100 gives the column nearly all the width until it
  // reaches its maximum; the two sides then share what is left and keep it centred.
  centre->addWidget(column_, 100);
  centre->addStretch(1);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  const auto watch = [this](auto& field) {
    // The queued call runs after the change that caused it has returned, so a click on a button of
    // this screen isn't answered by a rebuild inside its own handler. Several changes queue
    // several rebuilds, each reading the values of its moment. A call still waiting when the view
    // is destroyed is dropped.
    watches_.push_back(field.subscribe([this] { QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection); }));
  };
  watch(reviewModel_.reading);
  watch(reviewModel_.readSecondsLeft);
  watch(reviewModel_.progress);
  watch(reviewModel_.notifyRead);
  watch(reviewModel_.notifyRefused);
  rebuild();
}

// Empty while the model has no reviewer. glance and slowSolana then both say no, and the screen
// keeps the 30 day wording without the endpoint advice.
std::optional<std::string> ReadingView::solanaNote() const {
  const auto& reviewer = *reviewModel_.reviewer;
  if (!reviewer) return std::nullopt;
  return reviewer->status(Network::solana()).note;
}

namespace {

/// Takes every item out of `layout` and its nested layouts: a nested layout does not own the
/// widgets placed in it (they are the column's children), so deleting only the item would
/// leave them drawn, and kept, under the next build's.
void emptyReadingLayout(QLayout& layout) {
  while (QLayoutItem* item = layout.takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // The deletion waits for the event loop, so the widget is hidden now to keep it from showing
      // through the new contents.
      widget->hide();
      widget->deleteLater();
    } else if (QLayout* nested = item->layout()) {
      emptyReadingLayout(*nested);
    }
    // A nested layout is itself the item, so this frees it as well, and it has to be emptied
    // before that.
    delete item;
  }
}

}  // namespace

// Reads its values once at the top and passes them on, so the header, the steps, the card and the
// advice agree within one build.
void ReadingView::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(column_->layout());
  emptyReadingLayout(*column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The preview replaces only these two values. The Solana note and the state of the notify
  // control come from the model even then.
  const std::optional<ReviewProgress> progress = preview_ ? std::optional(preview_->reading) : *reviewModel_.reading;
  const std::optional<double> secondsLeft = preview_ ? preview_->secondsLeft : *reviewModel_.readSecondsLeft;
  const auto note = solanaNote();
  const bool seven = glance(note, progress);
  const bool fresh = newHistory(progress);

  // 1. The header.
  auto* heading = new ThemedLabel(qtext(L10n("Vornacle reads your trades")), 28, QFont::Bold, PaletteColor::ink, column_);
  QFont font = heading->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  column->addSpacing(6);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  auto* words = new ThemedLabel(qtext(intro(seven)), 14, QFont::Normal, PaletteColor::muted, column_);
  words->setWordWrap(true);
  words->setAlignment(Qt::AlignCenter);
  line->addWidget(words, 1);
  line->addWidget(new AboutButton(qtext(about(seven)), nullptr, column_), 0, Qt::AlignVCenter);
  column->addLayout(line);

  // 2. The steps and the notify control.
  if (fresh) {
    column->addSpacing(30);
    // Before there is any progress the indicator gets no share at all, as opposed to a share of 0.
    std::optional<double> shown;
    if (progress) shown = share(*progress);
    column->addWidget(new StepIndicator(steps(seven, secondsLeft), 0, shown, column_));
    column->addSpacing(16);
    column->addWidget(notifyControl(), 0, Qt::AlignHCenter);
  }

  // 3. The wallets.
  column->addSpacing(26);
  column->addWidget(walletsCard(progress));

  // 4. The endpoint advice.
  if (const auto slow = slowSolana(note, progress, secondsLeft)) {
    column->addSpacing(14);
    column->addWidget(advice(*slow));
  }

  // 5. The primer.
  if (fresh) {
    column->addSpacing(22);
    column->addWidget(new ReportPrimer(0, column_));
  }

  // 6. The closing line.
  column->addSpacing(16);
  auto* next = new ThemedLabel(qtext(L10n("Next time, Vornacle only reads new transactions, which takes seconds.")), 12.5,
                               QFont::Normal, PaletteColor::muted, column_);
  next->setAlignment(Qt::AlignCenter);
  next->setWordWrap(true);
  column->addWidget(next);
  // Takes up the spare height, so the parts keep together at the top on a tall window.
  column->addStretch(1);
}

// Shows one row for each read and below them at most one more: the trouble if there is any, else
// the line of the current step once the reading itself is over. During the reading step the rows
// alone show the progress. Without a progress the card holds a single row with a spinner.
QWidget* ReadingView::walletsCard(const std::optional<ReviewProgress>& progress) {
  auto* card = new Card(16, 0, column_);
  auto* column = card->body();
  column->setContentsMargins(20, 4, 20, 4);
  column->setSpacing(0);
  column->addSpacing(8);
  column->addWidget(new SectionLabel(qtext(L10n("Your wallets")), card));
  column->addSpacing(8);
  // Adds a row for work that belongs to no single wallet, so it has a spinner and a text but no
  // bar.
  const auto closing = [&](const std::string& text) {
    auto* row = new RuledRow(card);
    row->setMinimumHeight(z(44));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 1, 0, 0);
    line->setSpacing(8);
    line->addWidget(new Spinner(14, row));
    auto* words = new ThemedLabel(qtext(text), 13, QFont::Normal, PaletteColor::body, row);
    words->setWordWrap(true);
    line->addWidget(words, 1);
    column->addWidget(row);
  };
  if (progress) {
    for (const auto& read : progress->reads) column->addWidget(row(read));
    if (const auto met = progress->trouble()) {
      // What a reader meets while it tries again, said at once in the card's own words.
      auto* row = new RuledRow(card);
      row->setMinimumHeight(z(44));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 1, 0, 0);
      line->setSpacing(8);
      auto* mark = new ThemedLabel(symbolGlyph("exclamationmark.triangle.fill").value_or(QString()), 13, QFont::DemiBold,
                                   PaletteColor::lossInk, row);
      mark->setAccessibleName({});
      line->addWidget(mark, 0, Qt::AlignTop);
      auto* words = new ThemedLabel(qtext(*met), 13, QFont::Normal, PaletteColor::lossInk, row);
      words->setWordWrap(true);
      line->addWidget(words, 1);
      column->addWidget(row);
    } else if (!std::holds_alternative<ReviewProgress::Reading>(progress->step)) {
      closing(progress->line());
    }
  } else {
    // This is the model's optional text, a different field from `reading`, which holds the
    // structured progress used above.
    closing(reviewModel_.progress->value_or(L10n("The read starts…")));
  }
  return card;
}

QWidget* ReadingView::row(const Read& read) {
  auto described = describe(read.state);
  // A read that is trying again says so in its state; the card says why.
  if (read.trouble) {
    // Only the texts are replaced. The fraction stays, so the bar still shows how far the read
    // came before the trouble.
    described.status = L10n("trying again");
    described.detail = *read.trouble;
  }
  const bool finished = described.fraction && *described.fraction == 1.0;
  auto* row = new RuledRow(column_);
  row->setMinimumHeight(z(52));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 1, 0, 0);
  line->setSpacing(16);
  // 1. The network and the wallet.
  auto* who = new QWidget(row);
  who->setFixedWidth(z(170));
  auto* whoLine = new QHBoxLayout(who);
  whoLine->setContentsMargins(0, 0, 0, 0);
  whoLine->setSpacing(9);
  // A mark is as wide as its letters ("E", "AR", "BNB"): each sits at the leading edge of a
  // slot as wide as the widest, so the network names line up from row to row.
  auto* slot = new QWidget(who);
  // This mark is made only to be measured. Its size has to equal that of the mark placed in the
  // slot, or the slot would have the wrong width.
  slot->setFixedWidth(NetworkMark(Network::bsc(), 22).sizeHint().width());
  auto* slotLine = new QHBoxLayout(slot);
  slotLine->setContentsMargins(0, 0, 0, 0);
  slotLine->addWidget(new NetworkMark(read.network, 22, slot), 0, Qt::AlignLeft | Qt::AlignVCenter);
  whoLine->addWidget(slot);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  names->addWidget(new ThemedLabel(qtext(read.network.name()), 13, QFont::DemiBold, PaletteColor::ink, who));
  auto* title = new ThemedLabel(qtext(read.wallet), 11.5, QFont::Normal, PaletteColor::muted, who);
  QFont mono = title->font();
  // The hint asks Qt for another monospaced font where the named family isn't installed.
  mono.setStyleHint(QFont::Monospace);
  mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
  title->setFont(mono);
  // A label without wrapping normally asks for the full width of its text. The minimum of 1 lets
  // the layout give a long wallet less, within the fixed column.
  title->setMinimumWidth(1);
  names->addWidget(title);
  whoLine->addLayout(names, 1);
  line->addWidget(who);
  // 2. The bar.
  line->addWidget(new ShareBar(described.fraction.value_or(0), finished ? PaletteColor::gain : PaletteColor::inkFill,
                               PaletteColor::well, 1, 0, row),
                  1, Qt::AlignVCenter);
  // 3. The status.
  auto* state = new QWidget(row);
  state->setFixedWidth(z(100));
  auto* stateLine = new QHBoxLayout(state);
  stateLine->setContentsMargins(0, 0, 0, 0);
  stateLine->setSpacing(5);
  stateLine->addStretch(1);
  // A read that is trying again is tinted like a skipped one. The loss tint is chosen first, so
  // trouble shows even on a read whose fraction is already 1.
  const bool skipped = std::holds_alternative<Read::Skipped>(read.state) || read.trouble.has_value();
  const auto tint = skipped ? PaletteColor::loss : finished ? PaletteColor::gain : PaletteColor::body;
  if (finished) {
    stateLine->addWidget(new ThemedLabel(*symbolGlyph("checkmark.circle.fill"), 12.5, QFont::DemiBold, tint, state));
  } else if (std::holds_alternative<Read::Started>(read.state) || std::holds_alternative<Read::Listing>(read.state)) {
    // These two states have no fraction for the bar to show, so the spinner stands for the
    // activity.
    stateLine->addWidget(new Spinner(10, state));
  }
  stateLine->addWidget(
      new ThemedLabel(qtext(described.status), 12.5, finished ? QFont::DemiBold : QFont::Normal, tint, state));
  line->addWidget(state);
  // The name and the description put the row into words for a screen reader. The detail isn't
  // drawn in the row itself, so it is reached only through this description and the tooltip.
  row->setAccessibleName(qtext(read.network.name() + ", " + read.wallet));
  row->setAccessibleDescription(qtext(described.status + ". " + described.detail));
  row->setToolTip(plainToolTip(described.detail));
  return row;
}

// An accepted request is tested before a refusal, so it wins if both are set, and the button
// appears only with neither. Both fields are watched, so a change to one of them replaces the
// button with its text.
QWidget* ReadingView::notifyControl() {
  if (*reviewModel_.notifyRead) {
    return new ThemedLabel(qtext(L10n("Notifies you when your report opens")), 12.5, QFont::Normal,
                           PaletteColor::accentInk, column_);
  }
  if (*reviewModel_.notifyRefused) {
    return new ThemedLabel(qtext(L10n("Your desktop runs no notification service, so Vornacle can't notify you")), 12.5, QFont::Normal,
                           PaletteColor::muted, column_);
  }
  auto* button = new AppButton(qtext(L10n("Notify Me")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()),
                               column_);
  button->setToolTip(plainToolTip(L10n("Vornacle notifies you when your report opens, and once your full history is read")));
  connect(button, &QAbstractButton::clicked, this, [this] { reviewModel_.askToNotifyRead(); });
  return button;
}

QWidget* ReadingView::advice(const SlowSolana& slow) {
  auto* box = new FilledBox(PaletteColor::lossSoft, 14, column_);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(18, 14, 18, 14);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* timer = new ThemedLabel(*symbolGlyph("timer"), 14, QFont::DemiBold, PaletteColor::lossInk, box);
  timer->setAccessibleName({});
  head->addWidget(timer);
  head->addWidget(new ThemedLabel(qtext(L10n("The public Solana endpoint is slow")), 13, QFont::DemiBold,
                                  PaletteColor::lossInk, box));
  head->addStretch(1);
  head->addSpacing(8);
  auto* link = new AppButton(qtext(L10n("Add an RPC URL…")), ButtonKind::edged, shifted(ControlSize::small, zoomStep()), box);
  // Passes the click on as a signal of this view, which opens no settings by itself.
  connect(link, &QAbstractButton::clicked, this, &ReadingView::settingsRequested);
  head->addWidget(link);
  column->addLayout(head);
  // Returning here means that the lines below can dereference publicSeconds without a test.
  if (!slow.publicSeconds) {
    auto* words = new ThemedLabel(qtext(L10n("A free RPC URL (e.g., Helius or QuickNode) is much faster.")), 12,
                                  QFont::Normal, PaletteColor::lossInk, box);
    words->setWordWrap(true);
    column->addWidget(words);
    return box;
  }
  const auto speed = [&](const std::string& label, double share, double seconds, PaletteColor tint) {
    auto* row = new QWidget(box);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* name = new ThemedLabel(qtext(label), 12.5, QFont::Normal, PaletteColor::body, row);
    name->setFixedWidth(z(150));
    line->addWidget(name);
    // The floor of 4 keeps the shorter bar in sight when its time is a tiny part of the public
    // one.
    line->addWidget(new ShareBar(share, tint, PaletteColor::surface, 0.7, 4, row), 1, Qt::AlignVCenter);
    const auto rough = NeedsYou::roughly(seconds);
    auto* time = new ThemedLabel(qtext("≈ " + rough), 12.5, QFont::DemiBold, PaletteColor::ink, row);
    time->setMinimumWidth(z(80));
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(time);
    row->setAccessibleName(qtext(label));
    // Spells out as "about" what the drawn text shows with a sign.
    row->setAccessibleDescription(qtext(L10n("about %@", {rough})));
    column->addWidget(row);
  };
  // The public time is the full bar and the other is measured against it: with 6,000 seconds and
  // 3,000 transactions left, the second bar stands for 300 seconds and fills 0.05.
  speed(L10n("Public endpoint"), 1, *slow.publicSeconds, PaletteColor::loss);
  speed(L10n("Your own RPC URL"), ownShare(slow.ownSeconds, *slow.publicSeconds), slow.ownSeconds, PaletteColor::gain);
  column->addSpacing(4);
  auto* words = new ThemedLabel(qtext(L10n("You can get a free RPC URL from providers like Helius or QuickNode.")), 11.5,
                                QFont::Normal, PaletteColor::lossInk, box);
  words->setWordWrap(true);
  column->addWidget(words);
  return box;
}

}  // namespace qx::app
