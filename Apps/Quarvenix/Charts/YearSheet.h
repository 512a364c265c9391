#pragma once

#include "Charts/CardSheet.h"
#include "Coaching/YearInReview.h"
#include "Foundation/Date.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include "Model/Async.h"


namespace qx::app {

class Published;
class Switch;
class WeekModel;

/// The year card in the card sheet, with the two privacy switches (dollar amounts, token
/// names), both off each time the sheet opens. Each switch's label turns it too.
class YearSheet : public CardSheet {
  Q_OBJECT
 public:
  YearSheet(YearInReview year, Date now, QWidget* parent = nullptr);

  static Texts textsFor(int year);
  /// "false|false" for both switches off, dollars first.
  static std::string keyOf(bool dollars, bool names);

  Switch* dollarsBox() const { return dollars_; }
  Switch* namesBox() const { return names_; }

 private:
  struct Switches {
    Switch* dollars = nullptr;
    Switch* names = nullptr;
  };
  YearSheet(const YearInReview& year, Date now, std::shared_ptr<Switches> switches, QWidget* parent);
  static QWidget* options(Switches& switches);

  Switch* dollars_ = nullptr;
  Switch* names_ = nullptr;
};

/// Presents the year sheet on `window` while the model's `showingYear` is set, over the
/// model's year in review of this moment, and clears the flag when the sheet closes (at once
/// when there is no year to show).
class YearSheetPresenter : public QObject {
  Q_OBJECT
 public:
  YearSheetPresenter(const Published& published, WeekModel& weekModel, QWidget* window);
  YearSheet* sheet() const { return sheet_; }

 private:
  void present();
  const Published& published_;
  WeekModel& weekModel_;
  QWidget* window_;
  QPointer<YearSheet> sheet_;
  Subscription watch_;
};

}  // namespace qx::app
