/*
 * Builds a scrolling-free column of chart tiles, one headed grid per tab group, and rebuilds it
 * whole when its inputs change. `build` takes the band's tabs from the sidebar's helper, narrows
 * them with `shown`, groups them with `sections` and turns each tab into a button with `tile`. The
 * subscriptions made in the constructor lead to `schedule`, which queues one `build` on the event
 * loop instead of running it at once. A click on a tile writes the workspace's page and nothing
 * else. `TileGrid` measures and places the tiles with one shared routine, so the height it reports
 * and the height it uses agree.
 */
#include "Workspace/ChartGallery.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Model/Lenses/LensesModel.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Workspace.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"
#include "Workspace/Sidebar.h"

namespace qx::app {
namespace {
namespace chart_gallery {

// Both sizes are unzoomed; every use passes them through `zoomed`, so the column count follows the
// zoom step as well as the window's width.
constexpr double kMinColumn = 220;
constexpr double kGap = 10;

/// Adaptive columns, each at least `kMinColumn` wide and sharing the rest of the width, the
/// cells in reading order aligned to the leading edge; a row is as tall as its tallest cell.
class TileGrid : public QWidget {
 public:
  explicit TileGrid(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  }
  // Adding a cell does not place it: cells get their geometry in `resizeEvent`, so `build` adds
  // every tile before the grid is first laid out.
  void add(QWidget* cell) {
    cell->setParent(this);
    cells_.push_back(cell);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layOut(width, false); }
  QSize sizeHint() const override {
    // The hint is one column wide, so its height is that of all cells stacked. The real height
    // comes from `heightForWidth` once the layout knows the width.
    const int width = static_cast<int>(std::ceil(zoomed(kMinColumn)));
    return {width, layOut(width, false)};
  }
  QSize minimumSizeHint() const override { return {static_cast<int>(std::ceil(zoomed(kMinColumn))), 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    layOut(event->size().width(), true);
    QWidget::resizeEvent(event);
  }

 private:
  int columns(int width) const {
    const double gap = zoomed(kGap);
    // A row of n columns has n - 1 gaps, so one gap is added to the width before dividing by
    // column plus gap. Unzoomed, 450 gives 460 / 230 = 2 columns and 449 still gives 1. The lower
    // bound of 1 keeps `layOut` from dividing by zero when the grid is narrower than a column.
    return std::max(1, static_cast<int>(std::floor((width + gap) / (zoomed(kMinColumn) + gap))));
  }
  /// The height the cells need at `width`; with `place`, the cells are put there.
  int layOut(int width, bool place) const {
    const int count = columns(width);
    const int gap = static_cast<int>(std::lround(zoomed(kGap)));
    // The whole-number division may leave a few pixels free at the right edge. At 700 unzoomed
    // there are 3 columns of (700 - 20) / 3 = 226, which fill 698.
    const int cellWidth = std::max(1, (width - (count - 1) * gap) / count);
    int y = 0;
    for (std::size_t start = 0; start < cells_.size(); start += static_cast<std::size_t>(count)) {
      const std::size_t end = std::min(cells_.size(), start + static_cast<std::size_t>(count));
      int rowHeight = 0;
      for (std::size_t i = start; i < end; ++i) {
        auto* cell = cells_[i];
        // A cell whose text wraps is measured at the real cell width; its size hint alone could be
        // too short for the wrapped lines.
        const int h = cell->hasHeightForWidth() ? cell->heightForWidth(cellWidth) : cell->sizeHint().height();
        rowHeight = std::max(rowHeight, h);
      }
      // Placing needs a second pass, because the row's height is known only after all its cells
      // are measured.
      if (place) {
        for (std::size_t i = start; i < end; ++i) {
          const int x = static_cast<int>(i - start) * (cellWidth + gap);
          cells_[i]->setGeometry(x, y, cellWidth, rowHeight);
        }
      }
      // The gap goes between rows, not after the last one. Five cells in 3 columns with row
      // heights 60 and 48 need 60 + 10 + 48 = 118.
      y += rowHeight + (end < cells_.size() ? gap : 0);
    }
    return y;
  }

  std::vector<QWidget*> cells_;
};

}  // namespace chart_gallery
}  // namespace

std::vector<BandTab> ChartGallery::shown(const std::vector<BandTab>& band) {
  const auto& sidebar = BandTab::sidebar();
  std::vector<BandTab> out;
  for (const auto& tab : band) {
    if (tab.which == BandTab::Case::rules) continue;
    // Tabs are compared as whole values, so one lens in the sidebar leaves the other lenses in the
    // gallery.
    if (std::find(sidebar.begin(), sidebar.end(), tab) != sidebar.end()) continue;
    out.push_back(tab);
  }
  return out;
}

std::vector<ChartGallery::Section> ChartGallery::sections(const std::vector<BandTab>& shown) {
  std::vector<Section> out;
  for (const auto group : allBandGroups()) {
    Section section{group, {}};
    for (const auto& tab : shown)
      if (tab.group() == group) section.tabs.push_back(tab);
    // Dropping an empty group here keeps `build` from showing a heading with no tiles under it.
    if (!section.tabs.empty()) out.push_back(std::move(section));
  }
  return out;
}

std::optional<std::string> ChartGallery::line(const BandTab& tab, const Slices& slices) {
  if (tab.which != BandTab::Case::lens) return tab.about();
  const auto subtitle = slices.subtitle(tab.lens);
  // No value rather than an empty text: `tile` then makes no second label, no tooltip and no
  // trailing comma in the accessible name.
  if (subtitle.empty()) return std::nullopt;
  return Display::prose(subtitle);
}

ChartGallery::ChartGallery(const Published& published, Workspace& workspace, BandReads reads,
                           const PositionsModel& positionsModel, const LensesModel& lensesModel,
                           std::shared_ptr<const Review> review, std::shared_ptr<const RuleBook> book, QWidget* parent)
    : QWidget(parent),
      published_(published),
      workspace_(workspace),
      reads_(reads),
      positionsModel_(positionsModel),
      lensesModel_(lensesModel),
      review_(std::move(review)),
      book_(std::move(book)) {
  setObjectName("chart-gallery");
  // `build` dereferences both pointers, so a null book or review is replaced by an empty one
  // before the first build.
  if (!book_) book_ = std::make_shared<const RuleBook>();
  if (!review_) review_ = std::make_shared<const Review>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  build();
  // What decides the band's tabs and the lens summaries; a change builds the page again.
  const auto again = [this] { schedule(); };
  watches_.push_back(reads_.shadows.subscribe(again));
  watches_.push_back(positionsModel_.passBook.subscribe(again));
  watches_.push_back(reads_.comparePublic.subscribe(again));
  watches_.push_back(reads_.notes.subscribe(again));
  watches_.push_back(reads_.adopted.subscribe(again));
  watches_.push_back(reads_.checkIns.subscribe(again));
  watches_.push_back(reads_.ruleChoices.subscribe(again));
  watches_.push_back(reads_.plans.subscribe(again));
  watches_.push_back(reads_.seals.subscribe(again));
}

std::vector<std::string> ChartGallery::headings() const { return headings_; }

void ChartGallery::schedule() {
  // Several changes told before the event loop runs again share one rebuild.
  if (scheduled_) return;
  scheduled_ = true;
  // Queued, so that a change made from inside a tile's click never deletes the tile mid-event.
  QTimer::singleShot(0, this, [this] {
    // Cleared before building, so a change told during the build queues another one instead of
    // being lost.
    scheduled_ = false;
    build();
  });
}

void ChartGallery::build() {
  // The stored buttons belong to the body about to be deleted, so the list is emptied before
  // anything can read it again.
  tiles_.clear();
  headings_.clear();
  if (body_) {
    // The old body lives on until the event loop deletes it; hiding it makes it give up its place
    // in the layout at once.
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  layout()->addWidget(body_);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(std::lround(zoomed(22))));
  const Slices& slices = lensesModel_.slices(*review_, *book_);
  const auto offered = shown(Sidebar::tabs(published_, reads_, positionsModel_, lensesModel_, *review_, *book_));
  for (const auto& section : sections(offered)) {
    auto* box = new QWidget(body_);
    box->setObjectName(QString::fromStdString("gallery-group:" + title(section.group)));
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(std::lround(zoomed(10))));
    headings_.push_back(title(section.group));
    stack->addWidget(new SectionLabel(qtext(title(section.group)), box), 0, Qt::AlignLeft);
    auto* grid = new chart_gallery::TileGrid(box);
    for (const auto& tab : section.tabs) grid->add(tile(tab, slices, grid));
    stack->addWidget(grid);
    column->addWidget(box);
  }
  // Takes the spare height, so that a short gallery stays at the top of the page.
  column->addStretch(1);
}

QWidget* ChartGallery::tile(const BandTab& tab, const Slices& slices, QWidget* parent) {
  const auto under = line(tab, slices);
  auto* content = new QWidget();
  auto* row = new QHBoxLayout(content);
  const int pad = static_cast<int>(std::lround(zoomed(12)));
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(static_cast<int>(std::lround(zoomed(11))));
  row->addWidget(new IconTile(std::string(tab.symbol()), CardTone::neutral, 32, content), 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout();
  text->setSpacing(1);
  // The title and its line stay together in the tile's middle, however tall the row.
  text->addStretch(1);
  auto* name = new ElidingLabel(qtext(tab.title()), 13, QFont::DemiBold, PaletteColor::ink, content);
  name->setObjectName("title");
  // With the ignored size policy and this small minimum, a long title is elided within the column
  // instead of demanding a wider tile.
  name->setMinimumWidth(10);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->addWidget(name);
  if (under) {
    // Muted even where the summary names a losing bucket: the tile only leads to the chart.
    const QString said = qtext(*under);
    QLabel* sub = nullptr;
    // One digit anywhere in the line decides: "Fridays lost 120" wraps, while a plain sentence is
    // elided.
    if (std::any_of(said.begin(), said.end(), [](QChar c) { return c.isDigit(); })) {
      // A line that names a bucket and its amount wraps rather than hide the amount.
      auto* wrapped = new ThemedLabel(said, 12, QFont::Normal, PaletteColor::muted, content);
      wrapped->setTextFormat(Qt::PlainText);
      wrapped->setWordWrap(true);
      wrapped->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      sub = wrapped;
    } else {
      // A sentence without figures may give its last words to the room.
      sub = new ElidingLabel(said, 12, QFont::Normal, PaletteColor::muted, content);
      sub->setProperty("qxShortened", QStringLiteral("sentence"));
    }
    sub->setObjectName("line");
    sub->setMinimumWidth(10);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sub->setToolTip(plainToolTip(*under));
    text->addWidget(sub);
  }
  text->addStretch(1);
  row->addLayout(text, 1);
  row->addSpacing(static_cast<int>(std::lround(zoomed(4))));

  auto* card = new Card(content, 12, 0);
  // The labels and the icon let the mouse through, so a press on the text acts on the tile and not
  // on the label. The search covers children at every depth but runs once, so anything added to
  // the card later would not be included.
  for (auto* child : card->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* button = new TileButton(card, 12, parent);
  button->setObjectName(QString::fromStdString("tile:" + tab.id()));
  // The tile is one element to assistive technologies: its title and its line.
  button->setAccessibleName(qtext(under ? tab.title() + ", " + *under : tab.title()));
  // Set on the button as well, because the label inside no longer receives the hover that would
  // show its own tooltip.
  if (under) button->setToolTip(plainToolTip(*under));
  const BandTab target = tab;
  connect(button, &QAbstractButton::clicked, this, [this, target] {
    const auto page = Workspace::Page::chart(target);
    // Skips the write when the page is already shown, so its watchers are not told of a change
    // that is none.
    if (*workspace_.page == page) return;
    workspace_.page = page;
  });
  // `build` calls this method in page order, which is what gives `tiles()` its order.
  tiles_.emplace_back(tab, button);
  return button;
}

}  // namespace qx::app
