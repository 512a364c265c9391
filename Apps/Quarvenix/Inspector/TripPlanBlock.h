#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Calendar.h"
#include "Records/RoundTrip.h"
#include "Records/Seal.h"
#include "Records/TradePlan.h"
#include "Theme/Palette.h"
#include "Trades/Plans.h"

namespace qx::app {

class ThemedLabel;

/// A symbol of the interface font in the body colour, beside a line of the trip pane.
ThemedLabel* paneSymbol(std::string_view name, QWidget* parent);
/// A line of the trip pane led by a symbol: the symbol in `symbolTint`, then `text` in `tint`,
/// wrapping onto as many lines as it needs.
QWidget* symbolLine(std::string_view symbol, PaletteColor symbolTint, const std::string& text, PaletteColor tint,
                    QWidget* parent);

/// The plan the trader wrote before the buy, in the trip pane: its heading with the time it
/// was written, the reason in quotes, the seal line, and how the closed trade kept each part
/// (or, while the trade is open, that it is checked once it closes). It only shows the values
/// it is given.
class TripPlanBlock : public QWidget {
  Q_OBJECT
 public:
  TripPlanBlock(const RoundTrip& trip, const TradePlan& plan, const std::vector<PlanLine>& lines,
                const std::optional<Seal>& seal, const Calendar& calendar, QWidget* parent = nullptr);
};

}  // namespace qx::app
