/*
 * Lays out four number fields and a reason line, and turns what is typed into a TradePlan for a
 * callback. A change of text in a field runs refresh(), which parses the fields and decides
 * whether the button can be pressed; a press runs keepPlan(), which reads the fields afresh and
 * hands the plan to keep_. The parsing and converting functions are static and touch no widget, so
 * their results rest on their arguments alone. Number fields are found by their place in fields_,
 * which ties the order of the rows to the Field enum.
 */
#include "Positions/PlanForm.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>

#include <cmath>

#include "Foundation/L10n.h"
#include "Theme/Components.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

constexpr double kFormText = 12;
constexpr double kFieldWidth = 72;

/// The reason without the spaces and tabs at its ends is not empty.
bool hasReason(const std::string& why) { return why.find_first_not_of(" \t") != std::string::npos; }

QLineEdit* lineField(const QString& label, const QString& placeholder, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setAccessibleName(label);
  field->setPlaceholderText(placeholder);
  field->setFont(Theme::ui(kFormText));
  return field;
}

}  // namespace

PlanForm::PlanForm(AssetID asset, std::string symbol, Keep keep, QWidget* parent, const Clock& clock)
    : QWidget(parent), asset_(std::move(asset)), symbol_(std::move(symbol)), keep_(std::move(keep)), clock_(clock) {
  setObjectName(QStringLiteral("planForm"));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);

  // 2.–3. Four rows of title, field and unit.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // The order must be that of Field, because field() uses the enum's value as an index: the third
  // row is fields_[2], which entries() reads as Field::hours. Swapping two rows here would put a
  // loss into the target without any error.
  const std::array<std::pair<std::string, std::string>, 4> rows = {{
      {L10n("Sell at a loss of"), "%"},
      {L10n("Sell at a profit of"), "%"},
      {L10n("Hold for up to"), L10n("hours")},
      {L10n("Put in at most"), L10n("dollars")},
  }};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QString title = qtext(rows[i].first);
    const int at = static_cast<int>(i);
    grid->addWidget(new ThemedLabel(title, kFormText, QFont::Normal, PaletteColor::body, this), at, 0);
    auto* field = lineField(title, QStringLiteral("\u2014"), this);
    field->setFixedWidth(static_cast<int>(std::lround(zoomed(kFieldWidth))));
    field->setAlignment(Qt::AlignRight);
    fields_[i] = field;
    grid->addWidget(field, at, 1);
    grid->addWidget(new ThemedLabel(qtext(rows[i].second), kFormText, QFont::Normal, PaletteColor::muted, this), at, 2);
    // refresh() goes through all four fields and the button, so no text may be set on a field
    // until the constructor has made them all.
    connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
  }
  grid->setColumnStretch(3, 1);
  stack->addLayout(grid);

  // 4. The reason, on one line.
  why_ = lineField(qtext(L10n("Why you buy")), qtext(L10n("Why you're buying, in one line")), this);
  why_->setObjectName(QStringLiteral("planWhy"));
  connect(why_, &QLineEdit::textChanged, this, [this] { refresh(); });
  stack->addWidget(why_);

  // 5.
  button_ = new AppButton(qtext(L10n("Keep the Plan")), ButtonKind::ink, ControlSize::small, this);
  button_->setObjectName(QStringLiteral("keepPlan"));
  connect(button_, &QAbstractButton::clicked, this, [this] { keepPlan(); });
  stack->addWidget(button_, 0, Qt::AlignLeft);
  // With everything blank this leaves the button disabled from the start.
  refresh();
}

std::optional<double> PlanForm::number(const QString& text, const QLocale& locale, bool* readable) {
  if (readable) *readable = true;
  const QString trimmed = text.trimmed();
  // Blank is a valid entry, so `readable` stays true; this is what tells an empty field from a
  // mistyped one, as both return none.
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const double value = locale.toDouble(trimmed, &ok);
  // The finite check is needed besides `ok`, since a text for infinity or NaN can parse
  // successfully.
  if (!ok || !std::isfinite(value)) {
    if (readable) *readable = false;
    return std::nullopt;
  }
  return value;
}

TradePlan PlanForm::plan(const Entries& entries, UUID id, const AssetID& asset, const std::string& symbol, Date madeAt) {
  // 1.–2. The magnitude as a fraction: a loss typed as −8 is a stop of 0.08 all the same.
  const auto fraction = [](std::optional<double> percent) -> std::optional<double> {
    if (!percent) return std::nullopt;
    return std::fabs(*percent) / 100;
  };
  // 3. The hold in seconds, its sign kept.
  std::optional<double> hold;
  // Tests presence, not value: 1.5 hours become 5,400 seconds, −2 become −7,200, and a typed 0
  // gives a hold of 0 rather than none.
  if (entries.hours) hold = *entries.hours * 3'600;
  // 4.–6.
  return TradePlan::make(id, asset, symbol, madeAt, fraction(entries.stop), fraction(entries.target), hold, entries.size,
                         entries.why);
}

bool PlanForm::keepable(const Entries& entries) {
  // The optionals count by presence, so a single typed 0 is enough to make a plan.
  return entries.stop || entries.target || entries.hours || entries.size || hasReason(entries.why);
}

PlanForm::Entries PlanForm::entries() const {
  const QLocale locale;
  Entries out;
  out.stop = number(field(Field::stop)->text(), locale);
  out.target = number(field(Field::target)->text(), locale);
  out.hours = number(field(Field::hours)->text(), locale);
  out.size = number(field(Field::size)->text(), locale);
  out.why = why_->text().toStdString();
  return out;
}

void PlanForm::keepPlan() {
  // The method is public and can be called without a press, so it checks the state refresh() left
  // on the button.
  if (!button_->isEnabled()) return;
  // 7. Once per press; the entries stay.
  if (keep_) keep_(plan(entries(), UUID::random(), asset_, symbol_, clock_.now()));
}

void PlanForm::refresh() {
  // A field that holds no number would be dropped from the plan without a word: the button
  // waits until it is a number or empty, and the field says why.
  const QLocale locale;
  QString unreadable;
  for (auto* field : fields_) {
    bool readable = true;
    number(field->text(), locale, &readable);
    field->setToolTip(readable ? QString() : plainToolTip(L10n("Type a number, or leave the field empty.")));
    if (!readable && unreadable.isEmpty()) unreadable = field->accessibleName();
  }
  // keepable() alone is not enough: with a loss of 8 and "abc" as hours, entries() reads the hours
  // as none and the loss still makes a plan.
  const bool ready = unreadable.isEmpty() && keepable(entries());
  button_->setEnabled(ready);
  button_->setToolTip(unreadable.isEmpty()
                          ? QString()
                          : plainToolTip(L10n("\u201c%@\u201d is not a number.", {unreadable.toStdString()})));
}

}  // namespace qx::app
