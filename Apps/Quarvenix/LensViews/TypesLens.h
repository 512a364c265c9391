#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "LensViews/LensColumns.h"
#include "Model/Slices.h"
#include "Records/Field.h"
#include "Records/TradeType.h"
#include "Theme/Components.h"
#include "Theme/Palette.h"

namespace qx::app {

/// The card that holds each trade type against a blind buyer: a random buyer who picked the
/// same kind of token during the trader's trading hours. It sits on the well colour in a
/// rounded rectangle as wide as its container.
class FieldCard : public FilledBox {
  Q_OBJECT
 public:
  /// What the card says in place of results: how to pull a study, or that the pulled one had
  /// no blind buys. None when there are results.
  static std::optional<std::string> emptyText(const Slices::FieldResults& field);
  /// "Type A: a blind buyer made +2.0% per trade. Your buys made +5.0%."
  static std::string headline(const Field::Result& result);
  /// The gap with its range and the counts on each side; none without a gap.
  static std::optional<std::string> gapLine(const Field::Result& result);
  /// Gain when the whole range lies above 0, loss ink when it lies below, body otherwise.
  static PaletteColor gapTint(const Estimate& gap);
  /// How both sides were sold: by the followed exit rules, or the blind buys at the horizon.
  static std::string closing(const Field::Result& result);
  /// The conditions the study could not test; none when it tested them all.
  static std::optional<std::string> droppedLine(const Field::Result& result);

  explicit FieldCard(const Slices::FieldResults& field, QWidget* parent = nullptr);
  /// None when there are results.
  ThemedLabel* emptyLabel() const { return empty_; }
  /// The gap line of each result, in order; null for a result without a gap.
  const std::vector<ThemedLabel*>& gapLabels() const { return gaps_; }
  /// The closing line of each result, in order.
  const std::vector<ThemedLabel*>& closingLabels() const { return closings_; }

 private:
  ThemedLabel* empty_ = nullptr;
  std::vector<ThemedLabel*> gaps_;
  std::vector<ThemedLabel*> closings_;
};

/// The types-of-trade lens: the review's trade types with their summed results as bars, one
/// line per type with its conditions in rule syntax, then the field card.
class TypesLens : public LensView {
  Q_OBJECT
 public:
  /// One column per type, in the review's order, none left out.
  static std::vector<LensColumn> columns(const std::vector<TypeStats>& types);
  /// "12 trades in 3 types".
  static std::string caption(const std::vector<TypeStats>& types);
  /// "12 trades · −$40.00".
  static std::string countText(const TypeStats& stats);
  /// Loss ink from −$0.005 on; a gain is not coloured.
  static PaletteColor countTint(double pnl);

  TypesLens(std::vector<TypeStats> types, const Slices::FieldResults& field, ShowFocus show,
            QWidget* parent = nullptr);
  /// The title of each row, in order.
  const std::vector<ThemedLabel*>& rowTitles() const { return titles_; }
  /// The count text of each row, in order.
  const std::vector<ThemedLabel*>& countLabels() const { return counts_; }
  FieldCard* fieldCard() const { return card_; }

 private:
  std::vector<ThemedLabel*> titles_;
  std::vector<ThemedLabel*> counts_;
  FieldCard* card_ = nullptr;
};

}  // namespace qx::app
