/*
 * Puts the year picture in a sheet with two privacy switches, and opens that sheet when the
 * model's flag asks for it. The switches are created while the base class is being constructed and
 * are reached through a shared struct, so the render callback reads their state at the moment it
 * runs. Turning a switch gives the sheet a new key. The presenter resets the flag when the sheet
 * finishes or when there is no year to show.
 */
#include "Charts/YearSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "Charts/YearCard.h"
#include "Foundation/L10n.h"
#include "Model/Published.h"
#include "Model/Week/WeekModel.h"
#include "Theme/Components.h"
#include "Theme/Switch.h"
#include "Theme/Theme.h"

namespace qx::app {

CardSheet::Texts YearSheet::textsFor(int year) {
  const std::string digits = std::to_string(year);
  return Texts{L10n("Your %@", {digits}),
               L10n("Image excludes wallet addresses. Dollar amounts and token names appear only if you choose to "
                    "include them."),
               "Vornacle " + digits + ".png", L10n("My %@ in trades", {digits})};
}

// Each of the four combinations has its own string; dollars on and names off gives "true|false".
std::string YearSheet::keyOf(bool dollars, bool names) {
  return std::string(dollars ? "true" : "false") + "|" + (names ? "true" : "false");
}

namespace {
namespace year_sheet {

/// Turns its switch when the label beside it is clicked, as a checkbox's own text would.
class LabelTurnsSwitch : public QObject {
 public:
  // The filter is a child of the label and is deleted with it, so the caller need not keep the
  // pointer.
  LabelTurnsSwitch(QWidget* label, Switch* target) : QObject(label), target_(target) { label->installEventFilter(this); }

 protected:
  // The type is tested before the cast, which is valid only for a mouse event. click() makes the
  // switch emit its own signals, as a direct click does, and returning true ends the event there.
  // With the switch disabled, the label handles the event as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && target_->isEnabled()) {
      target_->click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  Switch* target_;
};

/// A themed switch with its label, the switch first; the palette's colours in both
/// appearances, where a platform checkbox was hard to see in dark.
Switch* labelledSwitch(QHBoxLayout* layout, QWidget* row, const std::string& text) {
  auto* pair = new QHBoxLayout;
  pair->setSpacing(8);
  auto* toggle = new Switch(row);
  toggle->setAccessibleName(qtext(text));
  auto* label = new ThemedLabel(qtext(text), 13, QFont::Normal, PaletteColor::body, row);
  label->setCursor(Qt::PointingHandCursor);
  new LabelTurnsSwitch(label, toggle);
  pair->addWidget(toggle);
  pair->addWidget(label);
  layout->addLayout(pair);
  return toggle;
}

}  // namespace year_sheet
}  // namespace

// Returns a row without a parent, which the caller has to take over, and fills in `switches` on
// the way.
QWidget* YearSheet::options(Switches& switches) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(20);
  switches.dollars = year_sheet::labelledSwitch(layout, row, L10n("Show dollar values"));
  switches.names = year_sheet::labelledSwitch(layout, row, L10n("Show token names"));
  layout->addStretch(1);
  return row;
}

// The shared struct has to exist before the base class is constructed, since two of the base's
// arguments use it; hence the second constructor.
YearSheet::YearSheet(YearInReview year, Date now, QWidget* parent)
    : YearSheet(year, now, std::make_shared<Switches>(), parent) {}

// The callback captures the shared struct, not the two switch pointers, because the order in which
// arguments are evaluated is not fixed and options() may not have run yet. The members are
// initialised after the base, when the struct is filled.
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
  // The starting key, both off, matches two switches nobody has turned.
  const auto changed = [this] { setKey(keyOf(dollars_->isChecked(), names_->isChecked())); };
  connect(dollars_, &QAbstractButton::toggled, this, changed);
  connect(names_, &QAbstractButton::toggled, this, changed);
}

YearSheetPresenter::YearSheetPresenter(const Published& published, WeekModel& weekModel, QWidget* window)
    : QObject(window), published_(published), weekModel_(weekModel), window_(window) {
  // The sheet opens from the event loop, not inside the model's notification. With `this` as
  // context, the queued call is dropped if the presenter is destroyed first.
  watch_ = weekModel_.showingYear.subscribe([this] {
    if (*weekModel_.showingYear && !sheet_)
      QMetaObject::invokeMethod(
          this, [this] { present(); }, Qt::QueuedConnection);
  });
}

void YearSheetPresenter::present() {
  // Checked again because the call was queued: the flag may have been cleared since, or an earlier
  // queued call may have opened the sheet.
  if (sheet_ || !*weekModel_.showingYear) return;
  const auto year = weekModel_.thisYear();
  if (!year) {
    // The year went away between the command and now (the sample came up, the review was
    // cleared): a flag left set would block the next command.
    weekModel_.showingYear = false;
    return;
  }
  sheet_ = new YearSheet(*year, published_.now(), window_);
  // Once the closed sheet is deleted, the QPointer `sheet_` becomes null by itself.
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->setWindowModality(Qt::WindowModal);
  // finished is emitted for accepting and rejecting alike, so either way of closing clears the
  // flag.
  connect(sheet_, &QDialog::finished, this, [this] { weekModel_.showingYear = false; });
  sheet_->open();
}

}  // namespace qx::app
