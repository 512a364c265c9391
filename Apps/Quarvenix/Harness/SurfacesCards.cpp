// The execution card's rows, from the sample trader's review: the record and book lines the
// card would show for a new token, one stamped trade's grade, a row with a second line and a
// long line that wraps. The autopsy of the last session is the catalogue's
// (CatalogueDetails.cpp).
#include <QWidget>

#include <algorithm>

#include "Harness/SurfaceRender.h"
#include "Model/Published.h"
#include "Model/Rules/RulesModel.h"
#include "Positions/CardRow.h"
#include "PreTrade/CardLines.h"
#include "PreTrade/Thesis.h"
#include "Sample/Sample.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

/// The execution card's width less its padding.
constexpr int kCardColumn = 380 - 2 * 16;

}  // namespace

// Gives the latest moment in the list, whatever its order: a closed trade counts by its close, one
// still open by its opening. An empty list gives 0.
Date lastClose(const std::vector<RoundTrip>& trips) {
  Date last = 0;
  for (const RoundTrip& trip : trips) last = std::max(last, trip.closedAt.value_or(trip.openedAt));
  return last;
}

// Everything is copied out of the model here and captured by value, so the view can be built later
// without touching the model again. With no review the trips are empty, and the plans are stamped
// from that empty list.
void addCardSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  const auto review = *publishedOf(model).review;
  const std::vector<AdoptedRule> rules = *rulesOf(model).adopted;
  const std::vector<RoundTrip> trips = review ? review->trips : std::vector<RoundTrip>{};
  const std::vector<TradePlan> plans = Sample::stamps(trips);

  surfaces.push_back({"card-rows", std::nullopt, [] {}, [trips, plans, rules] {
                        const AssetID token = AssetID::token(Network::solana(), "7GCihgDB8fe6KNjn2MYtkzZcRjQy3t9GHdC8uHYmW2hr");
                        // The moment handed in is the last one in the trades, not the time of
                        // drawing.
                        CardLines lines = CardLines::local(token, "POPCAT", std::nullopt, rules, trips, plans, std::nullopt,
                                                           std::nullopt, Calendar::current(), lastClose(trips));
                        // Written over whatever local() left, and before recordLine() and
                        // bookLine() are called: set any later, the figures could not reach the
                        // text those calls return.
                        lines.betsNow = 2.04;
                        lines.betsAfter = 2.96;
                        std::vector<QWidget*> rows;
                        rows.push_back(new CardRow({"list.bullet", PaletteColor::ink, PaletteColor::well,
                                                    QStringLiteral("Trades like this"), qtext(lines.recordLine()),
                                                    std::nullopt, qtext(lines.recordLine())}));
                        rows.push_back(new CardRow({"checklist", PaletteColor::accentInk, PaletteColor::accentSoft,
                                                    QStringLiteral("Your rules"), qtext(lines.bookLine())}));
                        // front() needs at least one grade, so without any the stamp row is left
                        // out and the card has three rows, not four.
                        const auto grades = Thesis::grades(plans, trips);
                        if (!grades.empty()) {
                          rows.push_back(new CardRow({"seal", PaletteColor::ink, PaletteColor::well,
                                                      QStringLiteral("Stamp"), qtext(grades.front().line()),
                                                      qtext(title(grades.front().thesis))}));
                        }
                        // Default-made lines hold no trades or rules, so this row shows the
                        // wording for that case, with the record as its second line.
                        CardLines bare;
                        rows.push_back(new CardRow({"hand.raised", PaletteColor::lossInk, PaletteColor::lossSoft,
                                                    QStringLiteral("Before you buy"), qtext(bare.bookLine()),
                                                    qtext(bare.recordLine())}));
                        // The column is 348 before zoom, and backdrop() adds its side margins
                        // outside that. Zero spacing sets the rows directly against each other.
                        return backdrop(rows, {.colour = PaletteColor::surface,
                                               .spacing = 0,
                                               .width = static_cast<int>(zoomed(kCardColumn))});
                      }});
}

}  // namespace qx::app
