#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Model/Async.h"
#include "Model/Band.h"
#include "Model/BandReads.h"

namespace qx::app {

class Published;
class Workspace;

class LensesModel;
class PositionsModel;
class TileButton;

/// The page "More Charts": every chart tab of the review that has something to show and no
/// row of its own in the sidebar, as a tile under its group's heading. A tile opens its chart
/// page; the page keeps no state and builds itself again when what decides the tabs changes.
class ChartGallery : public QWidget {
  Q_OBJECT
 public:
  struct Section {
    BandTab::Group group{};
    std::vector<BandTab> tabs{};
  };

  /// The tabs offered here, in band order: every tab of the band but the rules tab and the
  /// sidebar's own tabs.
  static std::vector<BandTab> shown(const std::vector<BandTab>& band);
  /// The tabs under each group, in group order and keeping the tabs' order; a group without
  /// tabs is left out.
  static std::vector<Section> sections(const std::vector<BandTab>& shown);
  /// The line under a tile's title: a later tab's description as written, a lens's summary
  /// tidied; none for an empty summary.
  static std::optional<std::string> line(const BandTab& tab, const Slices& slices);

  /// The gallery reads the band's reads, the positions' thesis grades and the lenses' slices,
  /// and writes only the page the workspace shows.
  ChartGallery(const Published& published, Workspace& workspace, BandReads reads, const PositionsModel& positionsModel,
               const LensesModel& lensesModel, std::shared_ptr<const Review> review,
               std::shared_ptr<const RuleBook> book, QWidget* parent = nullptr);

  /// The tiles in page order, each with its tab.
  const std::vector<std::pair<BandTab, TileButton*>>& tiles() const { return tiles_; }
  /// The headings shown, in page order.
  std::vector<std::string> headings() const;

 private:
  void build();
  void schedule();
  QWidget* tile(const BandTab& tab, const Slices& slices, QWidget* parent);

  const Published& published_;
  Workspace& workspace_;
  BandReads reads_;
  const PositionsModel& positionsModel_;
  const LensesModel& lensesModel_;
  std::shared_ptr<const Review> review_;
  std::shared_ptr<const RuleBook> book_;
  bool scheduled_ = false;
  /// The groups, built afresh on every change.
  QWidget* body_{};
  std::vector<std::pair<BandTab, TileButton*>> tiles_;
  std::vector<std::string> headings_;
  std::vector<Subscription> watches_;
};

}  // namespace qx::app
