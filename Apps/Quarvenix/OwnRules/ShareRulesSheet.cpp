#include "OwnRules/ShareRulesSheet.h"

#include "Foundation/L10n.h"
#include "Model/AppSetup.h"
#include "Model/ModelGround.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "OwnRules/RulesShareCard.h"

namespace qx::app {

CardSheet::Texts ShareRulesSheet::texts() {
  return Texts{L10n("Share Your Rules"), L10n("Image excludes wallet addresses and dollar amounts."),
               "Vornacle rules.png", L10n("Trading rules")};
}

ShareRulesSheet::ShareRulesSheet(AppModel& model, std::shared_ptr<const RuleBook> book, QWidget* parent)
    : CardSheet(texts(), QSize(RulesShareCard::width, RulesShareCard::height), "", nullptr,
                [&model, book](AppearanceName scheme) {
                  static const RuleBook empty{};
                  const ShareRules rules = ShareRules::make(model, book ? *book : empty);
                  RulesShareCard card(rules, groundOf(model).setup().clock->now(), groundOf(model).setup().calendar);
                  return CardRenderer::render(card, QSize(RulesShareCard::width, RulesShareCard::height), scheme);
                },
                parent) {}

ShareRulesPresenter::ShareRulesPresenter(AppModel& model, QWidget* window)
    : QObject(window), model_(model), window_(window) {
  watch_ = ownRulesOf(model_).sharingCard.subscribe([this] {
    if (*ownRulesOf(model_).sharingCard && !sheet_)
      QMetaObject::invokeMethod(
          this, [this] { present(); }, Qt::QueuedConnection);
  });
}

void ShareRulesPresenter::present() {
  if (sheet_ || !*ownRulesOf(model_).sharingCard) return;
  sheet_ = new ShareRulesSheet(model_, *groundOf(model_).book, window_);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  connect(sheet_, &QDialog::finished, this, [this] { ownRulesOf(model_).sharingCard = false; });
  sheet_->open();
}

}  // namespace qx::app
