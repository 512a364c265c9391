#pragma once

#include <QWidget>

#include <string>

namespace qx::app {

class SegmentedTabs;

/// The theme's shared controls and small figures side by side over fixed sample values, in five
/// rows, so one image shows every component in its variants: buttons and key marks; tab
/// controls and status pills; trust meters, limit tracks, a range bar and comparison bars; a
/// step indicator and a detail list; gap bars, split bars, network marks, badges and outcome
/// labels. Zoomed(1200) wide, margins included; every button does nothing. Drawn only by the
/// render harness.
class ComponentGallery : public QWidget {
  Q_OBJECT
 public:
  explicit ComponentGallery(QWidget* parent = nullptr);

  /// The two tab controls' picks, which only those controls change.
  const std::string& scope() const { return scope_; }
  const std::string& tab() const { return tab_; }
  SegmentedTabs* scopeTabs() const { return scopeTabs_; }
  SegmentedTabs* chartTabs() const { return chartTabs_; }

 private:
  std::string scope_ = "closed";
  std::string tab_ = "replay";
  SegmentedTabs* scopeTabs_ = nullptr;
  SegmentedTabs* chartTabs_ = nullptr;
};

}  // namespace qx::app
