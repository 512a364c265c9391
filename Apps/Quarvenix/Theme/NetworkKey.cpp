/*
 * Builds one row that pairs the mark of each distinct network with its name, and gathers the same
 * pairs into a single accessible name for the whole widget. The content is fixed at construction.
 */
#include "Theme/NetworkKey.h"

#include <QHBoxLayout>

#include <algorithm>
#include <string>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/NetworkMark.h"
#include "Theme/Theme.h"

namespace qx::app {

// Only ids are compared, so of two networks sharing an id the first is kept, name included: ids A,
// B, A give A, B.
std::vector<Network> NetworkKey::distinct(const std::vector<Network>& networks) {
  std::vector<Network> out;
  for (const auto& network : networks)
    if (std::none_of(out.begin(), out.end(), [&](const Network& seen) { return seen.id() == network.id(); }))
      out.push_back(network);
  return out;
}

NetworkKey::NetworkKey(const std::vector<Network>& networks, QWidget* parent)
    : QWidget(parent), networks_(distinct(networks)) {
  setObjectName("networkKey");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  std::string spoken;
  for (std::size_t i = 0; i < networks_.size(); ++i) {
    // Added to the row's own spacing, so one pair stands further from the next than a mark from
    // its name.
    if (i > 0) row->addSpacing(10);
    row->addWidget(new NetworkMark(networks_[i], 15, this), 0, Qt::AlignVCenter);
    auto* name = new ThemedLabel(qtext(networks_[i].name()), 11.5, QFont::Normal, PaletteColor::muted, this);
    name->setTextFormat(Qt::PlainText);
    row->addWidget(name, 0, Qt::AlignVCenter);
    spoken += (spoken.empty() ? "" : ", ") + NetworkMark::letters(networks_[i]) + " " + networks_[i].name();
  }
  row->addStretch(1);
  // The key of the marks beside each token or rule: "B Base, S Solana"
  setAccessibleName(qtext(L10n("Network marks: %@", {spoken})));
}

}  // namespace qx::app
