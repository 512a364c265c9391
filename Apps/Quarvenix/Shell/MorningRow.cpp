/*
 * Builds a small row that asks for the hours slept and a mood from 1 to 5, and hands the answer to
 * the day model. Both ways out go through logToday(): "Keep" sends what the fields hold at the
 * click, and the close button sends neither value. Typed hours pass a validator while typing and
 * are then parsed by hours(), which decides both whether "Keep" can be pressed and what is logged.
 * The row does not hide itself; that is left to whoever follows the day model.
 */
#include "Shell/MorningRow.h"

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <string>

#include "Foundation/L10n.h"
#include "Model/Day/DayModel.h"
#include "Theme/Tabs.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

// The upper limit for both the field's validator and hours(), so the two cannot drift apart.
constexpr double kMostHours = 24;

}  // namespace

MorningRow::MorningRow(DayModel& dayModel, QWidget* parent)
    : FilledBox(PaletteColor::well, 12, parent), dayModel_(dayModel) {
  setObjectName(QStringLiteral("morningRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  auto* question =
      new ThemedLabel(qtext(L10n("Good morning. How did you sleep?")), 12.5, QFont::DemiBold, PaletteColor::ink, this);
  question->setWordWrap(true);
  top->addWidget(question, 1, Qt::AlignVCenter);
  top->addSpacing(6);
  close_ = new IconButton(symbolGlyph("xmark").value_or(QString()), qtext(L10n("Not today")), 22, 10, this);
  // Declining is logged as well, with neither hours nor mood, so the day model hears of it.
  connect(close_, &QAbstractButton::clicked, this, [this] { dayModel_.logToday(std::nullopt, std::nullopt); });
  top->addWidget(close_, 0, Qt::AlignVCenter);
  column->addLayout(top);

  auto* answers = new QHBoxLayout;
  answers->setContentsMargins(0, 0, 0, 0);
  answers->setSpacing(8);
  hours_ = new QLineEdit;
  const QString title = qtext(L10n("Hours"));
  hours_->setPlaceholderText(title);
  hours_->setAccessibleName(title);
  hours_->setFont(Theme::ui(12));
  // Typing stays within decimals of the field's locale; what is kept is read again on "Keep".
  auto* decimals = new QDoubleValidator(0, kMostHours, 2, hours_);
  // The validator's default notation would also let an exponent through, such as "1e1".
  decimals->setNotation(QDoubleValidator::StandardNotation);
  QLocale strict = hours_->locale();
  // Added to the options already set. The stricter locale goes to the validator alone; the field
  // keeps its own, so hours() has to refuse group separators again.
  strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
  decimals->setLocale(strict);
  hours_->setValidator(decimals);
  auto* chrome = new FieldChrome(hours_, 6, std::nullopt, this);
  chrome->setFixedWidth(static_cast<int>(zoomed(64)));
  answers->addWidget(chrome, 0, Qt::AlignVCenter);

  std::vector<SegmentedTabs::Item> moods;
  // Pushed in rising order from 1, so a segment's index is its mood less one; mood() counts on
  // that.
  for (int value = 1; value <= 5; ++value) moods.push_back({std::to_string(value), std::to_string(value), {}, {}});
  mood_ = new SegmentedTabs(qtext(L10n("Mood")), std::move(moods), "3", SegmentedTabs::Look::rounded,
                            PaletteColor::hairline, this);
  mood_->setToolTip(plainToolTip(L10n("Your mood: 1 is bad, 5 is good.")));
  mood_->setFixedWidth(static_cast<int>(zoomed(140)));
  answers->addWidget(mood_, 0, Qt::AlignVCenter);

  keep_ = new AppButton(qtext(L10n("Keep")), ButtonKind::edged, ControlSize::small, this);
  keep_->setAccessibleName(keep_->text());
  // Blank hours are a valid answer: with mood 4 chosen, this logs nullopt and 4.
  connect(keep_, &QAbstractButton::clicked, this,
          [this] { dayModel_.logToday(hours(hours_->text(), hours_->locale()), mood()); });
  answers->addWidget(keep_, 0, Qt::AlignVCenter);
  // Hours that are typed but no number of hours ("25", "7,") would be dropped on "Keep":
  // the button waits for a number the day log can hold, and says why.
  const auto typedHoursChanged = [this] {
    // Blank text, spaces included, keeps the button on, since the mood can be kept alone. "25" is
    // typed but gives no hours, so it turns the button off.
    const bool typed = !hours_->text().trimmed().isEmpty();
    const bool usable = !typed || hours(hours_->text(), hours_->locale()).has_value();
    keep_->setEnabled(usable);
    keep_->setToolTip(usable ? QString() : plainToolTip(L10n("Type the hours you slept, from 0 to 24.")));
  };
  // Not run for the field as it starts out, which is empty and so fits the button's enabled start.
  connect(hours_, &QLineEdit::textChanged, this, typedHoursChanged);
  answers->addStretch(1);
  column->addLayout(answers);
}

std::optional<double> MorningRow::hours(const QString& text, const QLocale& locale) {
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return std::nullopt;
  // Strict: "7,5" in a locale whose decimal mark is a point is no number, not 75.
  QLocale strict = locale;
  strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = strict.toDouble(typed, &ok);
  // NaN is neither below 0 nor above 24, so the range test alone would let it pass. Both ends
  // count: "0" and "24" are kept, "24.5" gives nullopt.
  if (!ok || !std::isfinite(value) || value < 0 || value > kMostHours) return std::nullopt;
  return value;
}

std::int64_t MorningRow::mood() const {
  const auto index = mood_->selectedIndex();
  // The first segment has index 0 and stands for mood 1, the fourth has index 3 and stands for 4.
  // With none selected the answer is 3, the segment chosen at the start.
  return index ? static_cast<std::int64_t>(*index) + 1 : 3;
}

}  // namespace qx::app
