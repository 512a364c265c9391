#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Records/TradePlan.h"

class QLineEdit;

namespace qx::app {

class AppButton;

/// The trade plan the trader writes before buying one token: where to sell at a loss and at a
/// profit, how long to hold at most, how much to put in, and one line on why. "Keep the Plan"
/// hands the plan to `keep`; the form stores nothing itself and neither clears nor closes.
///
/// The values are taken as typed: no bound is checked (a loss of 150 % is a stop of 1.5, a size
/// of −50 dollars is −50), and the signs of the loss and the profit are dropped.
class PlanForm : public QWidget {
  Q_OBJECT
 public:
  using Keep = std::function<void(const TradePlan&)>;
  /// The four number fields, in their order on the form.
  enum class Field { stop, target, hours, size };

  /// The entries as the form holds them: each number none while its field is empty.
  struct Entries {
    std::optional<double> stop{};
    std::optional<double> target{};
    std::optional<double> hours{};
    std::optional<double> size{};
    std::string why{};
    bool operator==(const Entries&) const = default;
  };

  PlanForm(AssetID asset, std::string symbol, Keep keep, QWidget* parent = nullptr,
           const Clock& clock = Clock::system());

  /// A field's text as a number in `locale`: none when blank; none and `readable` false when it
  /// is no finite number.
  static std::optional<double> number(const QString& text, const QLocale& locale, bool* readable = nullptr);
  /// The plan of `entries`: the loss and profit as fractions of their magnitude, the hold in
  /// seconds, the size as typed, the reason as typed (the plan tidies it), no thesis.
  static TradePlan plan(const Entries& entries, UUID id, const AssetID& asset, const std::string& symbol, Date madeAt);
  /// Whether the entries make a plan: any number, or a reason that is not only spaces and tabs.
  static bool keepable(const Entries& entries);

  /// The entries read in the user's locale of the moment.
  Entries entries() const;
  QLineEdit* field(Field field) const { return fields_[static_cast<std::size_t>(field)]; }
  QLineEdit* whyField() const { return why_; }
  AppButton* keepButton() const { return button_; }
  /// What pressing "Keep the Plan" does.
  void keepPlan();

 private:
  void refresh();

  AssetID asset_;
  std::string symbol_;
  Keep keep_;
  const Clock& clock_;
  std::array<QLineEdit*, 4> fields_{};
  QLineEdit* why_;
  AppButton* button_;
};

}  // namespace qx::app
