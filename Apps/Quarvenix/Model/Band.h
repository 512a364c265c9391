#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Model/Lens.h"
#include "Model/Slices.h"
#include "Records/Review.h"

namespace qx::app {

/// One chart page of the main window: the rules replay, the days, the habits, a lens, or
/// one of the pages other parts of the system draw.
struct BandTab {
  /// In declaration order, which hashing follows.
  enum class Case { rules, days, habits, lens, shadows, thesis, money, outlook, people, passBook };
  /// How the chart gallery files the tabs.
  enum class Group { buy, trade, you, money, compare };

  Case which{Case::rules};
  /// The lens, for `lens`.
  Lens lens{Lens::hour};

  static BandTab of(Case which) { return {which, Lens::hour}; }
  static BandTab of(Lens lens) { return {Case::lens, lens}; }

  /// "rules", ..., or "lens." and the lens's raw value.
  std::string id() const;
  /// The page title, in the trader's language (a lens's own title for a lens tab).
  std::string title() const;
  /// The icon's symbol name.
  std::string_view symbol() const;
  /// A one-line description of the pages other parts draw; none for rules, days, habits
  /// and the lens tabs.
  std::optional<std::string> about() const;
  /// None for rules, days and habits.
  std::optional<Group> group() const;

  /// The chart tabs with a row of their own in the sidebar.
  static const std::vector<BandTab>& sidebar();

  friend bool operator==(const BandTab& a, const BandTab& b) {
    return a.which == b.which && (a.which != Case::lens || a.lens == b.lens);
  }
};

const std::vector<BandTab::Group>& allBandGroups();
/// "Before the buy", "During the trade", ..., in the trader's language.
std::string title(BandTab::Group group);

/// What the application model holds beside the review that decides which pages exist.
struct BandState {
  /// Shadow books have been run.
  bool shadows{};
  /// The stamp read holds a thesis report.
  bool thesis{};
  /// An outlook can be made for the review and rule book.
  bool outlook{};
  /// The trader lets the system compare their trades with public wallets.
  bool comparePublic{};
  /// The looks of the pass book; none without a pass book.
  std::optional<std::int64_t> passBookLooks{};
};

namespace Band {

/// The chart pages that exist for this review, in display order: rules, days, habits, the
/// lenses with data in lens order, then the other pages whose data is there.
std::vector<BandTab> tabs(const BandState& state, const Review& review, const Slices& slices);
/// The same with the lenses that have data (`shown`, in lens order) already known.
std::vector<BandTab> tabs(const BandState& state, const Review& review, const std::vector<Lens>& shown);
/// The lenses the slices have data for, in lens order.
std::vector<Lens> shownLenses(const Slices& slices);

}  // namespace Band
}  // namespace qx::app

template <>
struct std::hash<qx::app::BandTab> {
  std::size_t operator()(const qx::app::BandTab& tab) const noexcept;
};
