#include "Theme/FocusTexts.h"

#include "Foundation/L10n.h"
#include "Theme/Display.h"

namespace qx::app {

std::string focusHelp(const TradeFocus& focus) {
  const std::size_t count = focus.trips.size();
  switch (focus.list) {
    case TradeFocus::List::trades:
      // Tooltip of a link that opens the trade list narrowed to one trade
      if (count == 1) return L10n("Show this trade");
      // Tooltip of a link that opens the trade list narrowed to a number of trades (any number but one)
      return Display::inflected("Show these ^[%lld trade](inflect: true)", {count});
    case TradeFocus::List::positions:
      // Tooltip of a link that opens the open positions narrowed to one position
      if (count == 1) return L10n("Show this open position");
      // Tooltip of a link that opens the open positions narrowed to a number of them (any number but one)
      return Display::inflected("Show these ^[%lld open position](inflect: true)", {count});
  }
  return {};
}

std::string focusButton(const TradeFocus& focus) {
  const std::size_t count = focus.trips.size();
  switch (focus.list) {
    case TradeFocus::List::trades:
      // Button that opens the trade list narrowed to one trade
      if (count == 1) return L10n("Show the Trade");
      // Button that opens the trade list narrowed to a number of trades (any number but one)
      return Display::inflected("Show the ^[%lld Trade](inflect: true)", {count});
    case TradeFocus::List::positions:
      // Button that opens the open positions narrowed to one position
      if (count == 1) return L10n("Show the Position");
      // Button that opens the open positions narrowed to a number of them (any number but one)
      return Display::inflected("Show the ^[%lld Position](inflect: true)", {count});
  }
  return {};
}

}  // namespace qx::app
