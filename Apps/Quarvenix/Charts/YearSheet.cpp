#include "Charts/YearSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QWidget>

#include <memory>

#include "Charts/YearCard.h"
#include "Foundation/L10n.h"
#include "Theme/Theme.h"

namespace qx::app {

CardSheet::Texts YearSheet::textsFor(int year) {
  const std::string digits = std::to_string(year);
  return Texts{L10n("Your %@", {digits}),
               L10n("Image excludes wallet addresses. Dollar amounts and token names appear only if you choose to "
                    "include them."),
               "Vornacle " + digits + ".png", L10n("My %@ in trades", {digits})};
}

std::string YearSheet::keyOf(bool dollars, bool names) {
  return std::string(dollars ? "true" : "false") + "|" + (names ? "true" : "false");
}

QWidget* YearSheet::options(Switches& switches) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(20);
  switches.dollars = new QCheckBox(qtext(L10n("Show dollar values")), row);
  switches.names = new QCheckBox(qtext(L10n("Show token names")), row);
  layout->addWidget(switches.dollars);
  layout->addWidget(switches.names);
  layout->addStretch(1);
  return row;
}

YearSheet::YearSheet(YearInReview year, Date now, QWidget* parent)
    : YearSheet(year, now, std::make_shared<Switches>(), parent) {}

YearSheet::YearSheet(const YearInReview& year, Date now, std::shared_ptr<Switches> switches, QWidget* parent)
    : CardSheet(textsFor(year.year), QSize(YearCard::width, YearCard::height), keyOf(false, false),
                options(*switches),
                [year, now, switches](AppearanceName scheme) {
                  YearCard card(year, switches->dollars->isChecked(), switches->names->isChecked(), now);
                  return CardRenderer::render(card, QSize(YearCard::width, YearCard::height), scheme);
                },
                parent),
      dollars_(switches->dollars),
      names_(switches->names) {
  const auto changed = [this] { setKey(keyOf(dollars_->isChecked(), names_->isChecked())); };
  connect(dollars_, &QCheckBox::toggled, this, changed);
  connect(names_, &QCheckBox::toggled, this, changed);
}

}  // namespace qx::app
