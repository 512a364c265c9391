#include "LensViews/StateLine.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

#include <fmt/format.h>

#include "Foundation/L10n.h"
#include "Foundation/UnicodeText.h"
#include "Theme/Components.h"
#include "Theme/Display.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The most recent trades the record of a band is taken from.
constexpr std::int64_t kStateLineRecent = 20;

}  // namespace

std::optional<StateLine::Texts> StateLine::texts(const TraderState& state, const std::optional<StateReport>& report,
                                                 const std::vector<RoundTrip>& trips) {
  if (!state.drift) return std::nullopt;
  const double drift = *state.drift;
  Texts texts;
  texts.band = StateReport::band(drift);  // a drift that is not a number counts as drifting
  const std::string title = StateReport::title(texts.band);
  // A reading that is not a number has no figure to show; its band still says where it stands.
  const std::string figure = std::isfinite(drift) ? fmt::format("{:.1f}", drift) : std::string("\u2014");
  // The trader's drift now, and its band
  texts.now = L10n("Drift now: %@ · %@", {figure, title});
  if (report) {
    if (const auto recent = report->last(texts.band, trips, kStateLineRecent))
      // How the trader's most recent trades at this drift went, per trade
      texts.record = Display::inflected("Your last ^[%lld trade](inflect: true) with %@: %@ per trade.",
                                        {recent->n, lowercased(title), Display::usd(recent->mean, true)});
  }
  return texts;
}

StateLine::StateLine(const TraderState& state, const std::optional<StateReport>& report,
                     const std::vector<RoundTrip>& trips, QWidget* parent)
    : QWidget(parent) {
  const auto line = texts(state, report, trips);
  if (!line) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFixedSize(0, 0);
    hide();
    return;
  }
  const bool drifting = line->band == StateReport::Band::drifting;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  tile_ = new IconTile("waveform.path.ecg", drifting ? CardTone::loss : CardTone::neutral, 26, this);
  row->addWidget(tile_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(1);
  now_ = new ThemedLabel(qtext(line->now), 12.5, QFont::DemiBold, drifting ? PaletteColor::lossInk : PaletteColor::ink,
                         this);
  column->addWidget(now_);
  if (line->record) {
    record_ = new ThemedLabel(qtext(*line->record), 11.5, QFont::Normal, PaletteColor::muted, this);
    record_->setWordWrap(true);
    column->addWidget(record_);
  }
  column->addStretch(1);
  row->addLayout(column, 1);
  // One element to assistive technologies: the figure and its record read together.
  setAccessibleName(qtext(line->record ? line->now + " " + *line->record : line->now));
}

}  // namespace qx::app
