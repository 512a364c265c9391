#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "Charts/CardSheet.h"
#include "Model/Async.h"
#include "RuleBooks/RuleBook.h"

namespace qx::app {

class Published;
class OwnRulesModel;
class RulesModel;

/// The rules card in the card sheet. The rules are gathered afresh for every draw, so the
/// picture shows the model as it is when the sheet opens or the appearance changes.
class ShareRulesSheet : public CardSheet {
  Q_OBJECT
 public:
  /// Without a rule book only followed rules can reach the card.
  ShareRulesSheet(const Published& published, RulesModel& rulesModel, std::shared_ptr<const RuleBook> book,
                  QWidget* parent = nullptr);

  static Texts texts();
};

/// Presents the rules share sheet on `window` while the model's `sharingCard` is set, and
/// clears the flag when the sheet closes.
class ShareRulesPresenter : public QObject {
  Q_OBJECT
 public:
  ShareRulesPresenter(const Published& published, RulesModel& rulesModel, OwnRulesModel& ownRulesModel,
                      QWidget* window);
  ShareRulesSheet* sheet() const { return sheet_; }

 private:
  void present();
  const Published& published_;
  RulesModel& rulesModel_;
  OwnRulesModel& ownRulesModel_;
  QWidget* window_;
  QPointer<ShareRulesSheet> sheet_;
  Subscription watch_;
};

}  // namespace qx::app
