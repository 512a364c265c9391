#pragma once

class QVBoxLayout;
class QWidget;

namespace qx::app {

class ThemedLabel;

/// Pieces the firewall section and the vault pane share.
namespace VaultParts {

/// Keeps the label in the fixed-width face through every restyle of the theme, which sets
/// the plain face first (this connection runs after the label's own).
void keepMonospaced(ThemedLabel* label);
/// A column on `widget` with the spacing and the same margin on every side.
QVBoxLayout* column(QWidget* widget, double spacing, double margin = 0);

}  // namespace VaultParts
}  // namespace qx::app
