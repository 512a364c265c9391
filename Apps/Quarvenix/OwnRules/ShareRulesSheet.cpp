/*
 * Shows the trader's rules as a picture in a card sheet, opened and closed through the model's
 * `sharingCard` flag. Setting the flag queues `present()`, which builds one sheet. Closing that
 * sheet clears the flag again, ready for the next request.
 */
#include "OwnRules/ShareRulesSheet.h"

#include "Foundation/L10n.h"
#include "Model/OwnRules/OwnRulesModel.h"
#include "Model/Published.h"
#include "OwnRules/RulesShareCard.h"

namespace qx::app {

CardSheet::Texts ShareRulesSheet::texts() {
  return Texts{L10n("Share Your Rules"), L10n("Image excludes wallet addresses and dollar amounts."),
               "Vornacle rules.png", L10n("Trading rules")};
}

ShareRulesSheet::ShareRulesSheet(const Published& published, RulesModel& rulesModel,
                                 std::shared_ptr<const RuleBook> book, QWidget* parent)
    : CardSheet(
          texts(), QSize(RulesShareCard::width, RulesShareCard::height), "", nullptr,
          [&published, &rulesModel, book](AppearanceName scheme) {
            // The captured `book` keeps the rule book alive for later redraws, while `published`
            // and `rulesModel` are held by reference and must outlive the sheet. `empty` stands in
            // when there is no book.
            static const RuleBook empty{};
            const ShareRules rules = ShareRules::make(published, rulesModel, book ? *book : empty);
            RulesShareCard card(rules, published.now(), published.calendar());
            return CardRenderer::render(card, QSize(RulesShareCard::width, RulesShareCard::height), scheme);
          },
          parent) {}

ShareRulesPresenter::ShareRulesPresenter(const Published& published, RulesModel& rulesModel,
                                         OwnRulesModel& ownRulesModel, QWidget* window)
    : QObject(window), published_(published), rulesModel_(rulesModel), ownRulesModel_(ownRulesModel), window_(window) {
  watch_ = ownRulesModel_.sharingCard.subscribe([this] {
    if (*ownRulesModel_.sharingCard && !sheet_)
      QMetaObject::invokeMethod(
          this, [this] { present(); }, Qt::QueuedConnection);
  });
}

void ShareRulesPresenter::present() {
  // This runs from the event queue, so the flag may have been cleared or a sheet opened since. Two
  // queued calls still give one sheet.
  if (sheet_ || !*ownRulesModel_.sharingCard) return;
  sheet_ = new ShareRulesSheet(published_, rulesModel_, *published_.book, window_);
  // Deletion on close turns the `sheet_` pointer null, which lets a later request through.
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  connect(sheet_, &QDialog::finished, this, [this] { ownRulesModel_.sharingCard = false; });
  sheet_->open();
}

}  // namespace qx::app
