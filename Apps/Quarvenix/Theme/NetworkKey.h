#pragma once

#include <QWidget>

#include <vector>

#include "Foundation/Network.h"

namespace qx::app {

/// The key to the network marks of a list: each mark the list shows beside its network's
/// name ("B Base · S Solana"), so a single letter is never left for the trader to guess.
class NetworkKey : public QWidget {
  Q_OBJECT
 public:
  /// The networks in the order they first appear, each once.
  static std::vector<Network> distinct(const std::vector<Network>& networks);

  explicit NetworkKey(const std::vector<Network>& networks, QWidget* parent = nullptr);
  const std::vector<Network>& networks() const { return networks_; }

 private:
  std::vector<Network> networks_;
};

}  // namespace qx::app
