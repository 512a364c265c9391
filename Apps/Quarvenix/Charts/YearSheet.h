#pragma once

#include "Charts/CardSheet.h"
#include "Coaching/YearInReview.h"
#include "Foundation/Date.h"

#include <memory>

class QCheckBox;

namespace qx::app {

/// The year card in the card sheet, with the two privacy switches (dollar amounts, token
/// names), both off each time the sheet opens.
class YearSheet : public CardSheet {
  Q_OBJECT
 public:
  YearSheet(YearInReview year, Date now, QWidget* parent = nullptr);

  static Texts textsFor(int year);
  /// "false|false" for both switches off, dollars first.
  static std::string keyOf(bool dollars, bool names);

  QCheckBox* dollarsBox() const { return dollars_; }
  QCheckBox* namesBox() const { return names_; }

 private:
  struct Switches {
    QCheckBox* dollars = nullptr;
    QCheckBox* names = nullptr;
  };
  YearSheet(const YearInReview& year, Date now, std::shared_ptr<Switches> switches, QWidget* parent);
  static QWidget* options(Switches& switches);

  QCheckBox* dollars_ = nullptr;
  QCheckBox* names_ = nullptr;
};

}  // namespace qx::app
