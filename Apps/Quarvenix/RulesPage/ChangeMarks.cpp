#include "RulesPage/ChangeMarks.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/L10n.h"
#include "Model/Rules/RulesModel.h"
#include "Theme/Display.h"
#include "Theme/Geometry.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace qx::app {

// RuleChangeText

std::string RuleChangeText::title(RuleChange::Kind kind) {
  switch (kind) {
    // A rule's mark on the rules page: a worse grade than at the last report
    case RuleChange::Kind::weaker: return L10n("Weaker");
    // A rule's mark on the rules page: a better grade than at the last report
    case RuleChange::Kind::stronger: return L10n("Stronger");
    // A rule's mark on the rules page: the last report did not have the rule
    case RuleChange::Kind::fresh: return L10n("New");
    // A rule's mark on the rules page: a different setting than at the last report
    case RuleChange::Kind::moved: return L10n("Moved");
  }
  return {};
}

namespace {

std::optional<std::string> settingPart(const RuleChange& change) {
  if (!change.wasSetting || !change.setting) return std::nullopt;
  // A rule's setting at the last report, then now
  return L10n("%@ to %@", {*change.wasSetting, *change.setting});
}

}  // namespace

std::string RuleChangeText::line(const RuleChange& change, const RuleBook::Rule& rule) {
  std::vector<std::string> parts;
  switch (change.kind) {
    case RuleChange::Kind::weaker:
    case RuleChange::Kind::stronger:
      if (change.wasGrade && change.grade)
        // A rule's grade at the last report, then now
        parts.push_back(L10n("%@ to %@", {Trust::name(*change.wasGrade), Trust::name(*change.grade)}));
      if (auto setting = settingPart(change)) parts.push_back(std::move(*setting));
      break;
    case RuleChange::Kind::fresh:
      // A rule that the last report did not have
      parts.push_back(L10n("new"));
      if (change.grade) parts.push_back(Trust::name(*change.grade));
      if (change.keeps) parts.push_back(Display::usd(*change.keeps, true));
      break;
    case RuleChange::Kind::moved:
      if (auto setting = settingPart(change)) parts.push_back(std::move(*setting));
      break;
  }
  std::string text = rule.fullName() + ": ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += ", ";
    text += parts[i];
  }
  return text;
}

// Which rules carry a mark

UnseenChanges unseenChanges(const std::optional<RulesModel::RuleChanges>& changes, const std::set<std::string>& seen) {
  UnseenChanges unseen;
  if (!changes) return unseen;
  for (const RuleChange& change : changes->changes)
    if (!seen.contains(change.id)) unseen.try_emplace(change.id, change);  // the first listed wins
  return unseen;
}

UnseenChanges unseenChanges(const RulesModel& rulesModel) {
  return unseenChanges(rulesModel.ruleChanges(), *rulesModel.seenChanges);
}

bool markSeen(RulesModel& rulesModel, const std::optional<std::string>& picked) {
  if (!picked || !unseenChanges(rulesModel).contains(*picked)) return false;
  auto seen = *rulesModel.seenChanges;
  seen.insert(*picked);
  rulesModel.seenChanges = std::move(seen);
  return true;
}

std::string withChangeWord(std::string summary, const RuleChange* change) {
  if (change) summary += ", " + RuleChangeText::title(change->kind);
  return summary;
}

// ChangeMark

PaletteColor ChangeMark::ink(RuleChange::Kind kind) {
  return kind == RuleChange::Kind::weaker ? PaletteColor::lossInk : PaletteColor::accentInk;
}

QFont ChangeMark::font() { return Theme::ui(10.5, QFont::DemiBold); }

QSizeF ChangeMark::size(const QString& word) {
  const QFontMetricsF metrics(font());
  return {metrics.horizontalAdvance(word) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
}

void ChangeMark::paint(QPainter& painter, const QRectF& box, RuleChange::Kind kind) {
  const QColor colour = Theme::color(ink(kind));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(font());
  painter.setPen(colour);
  TextFit::draw(painter, box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY), Qt::AlignCenter | Qt::TextSingleLine,
                qtext(RuleChangeText::title(kind)), "ChangeMark");
  // The capsule, stroked inside its edge.
  const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
  if (edge.width() > 0 && edge.height() > 0) {
    painter.setPen(QPen(Theme::color(ink(kind), 0.5), 1));
    painter.setBrush(Qt::NoBrush);
    const double radius = std::min(edge.width(), edge.height()) / 2;
    painter.drawRoundedRect(edge, radius, radius);
  }
  painter.restore();
}

ChangeMark::ChangeMark(RuleChange change, const std::string& line, QWidget* parent)
    : QWidget(parent), change_(std::move(change)), word_(qtext(RuleChangeText::title(change_.kind))) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The outside text of the sentence (rule names, settings) is shown as written.
  setToolTip(plainToolTip(line));
  // The row speaks the word at the end of its value; the mark adds nothing of its own.
  setAccessibleName(QString());
  connect(&Theme::shared(), &Theme::changed, this, [this] {
    updateGeometry();
    update();
  });
}

QSize ChangeMark::sizeHint() const {
  const QSizeF hint = size(word_);
  return {static_cast<int>(std::ceil(hint.width() - 1e-9)), static_cast<int>(std::ceil(hint.height() - 1e-9))};
}

void ChangeMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QRectF(rect()), change_.kind);
}

}  // namespace qx::app
