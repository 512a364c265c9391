#pragma once

#include <string>

#include "Trades/TradeFocus.h"

namespace qx::app {

/// The tooltip of links and buttons that open a focus: "Show this trade", "Show these 3 open
/// positions", ... by the focus's list and its number of trips (the plural for every number
/// but one, 0 included).
std::string focusHelp(const TradeFocus& focus);

/// The title of the button that opens a focus: "Show the Trade", "Show the 3 Positions", ...
std::string focusButton(const TradeFocus& focus);

}  // namespace qx::app
