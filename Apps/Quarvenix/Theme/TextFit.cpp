#include "Theme/TextFit.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace qx::app::TextFit {

namespace {

/// What a length may exceed its box by and still count as fitting: the layout's rounding.
constexpr double kSlack = 0.5;
/// What a glyph's ink may reach past the widget's edge: less than a pixel is the glyph's
/// overhang beyond its advance, smoothed away.
constexpr double kInkSlack = 1;

constexpr const char* kOwnText = "qxPaintsOwnText";
constexpr const char* kOverlay = "qxOverlay";

/// A text as it was drawn while recording: where its ink lies on the painted device.
struct Placed {
  const void* device = nullptr;
  QRectF ink;
  QString text;
  QString who;
};

struct Recorder {
  std::atomic<bool> on{false};
  std::mutex mutex;
  std::vector<Miss> misses;
  std::vector<Placed> placed;
};

Recorder& recorder() {
  static Recorder shared;
  return shared;
}

void record(Miss miss) {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  // A widget painted twice misses twice; once is what the report says.
  if (r.on.load(std::memory_order_relaxed) && std::find(r.misses.begin(), r.misses.end(), miss) == r.misses.end())
    r.misses.push_back(std::move(miss));
}

bool oneLine(const QString& text, int flags) { return !(flags & Qt::TextWordWrap) && !text.contains(u'\n'); }

}  // namespace

QSizeF needed(const QFont& font, const QString& text, int flags, double width, Measure measure) {
  const QFontMetricsF metrics(font);
  if (measure == Measure::ink) return metrics.tightBoundingRect(text).size();
  // One line takes its advance, as the views measure what they give it.
  if (oneLine(text, flags)) return {metrics.horizontalAdvance(text), metrics.height()};
  // Laid out from the box's corner: the alignment moves the text, it does not change its size.
  const int layout = flags & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextDontClip);
  return metrics.boundingRect(QRectF(0, 0, (flags & Qt::TextWordWrap) ? std::max(width, 0.0) : 0, 0), layout, text).size();
}

bool fits(const QFont& font, const QString& text, const QRectF& box, int flags, const char* who, Measure measure) {
  if (text.isEmpty()) return true;
  const QSizeF had = box.isValid() ? box.size() : QSizeF(0, 0);
  const QSizeF need = needed(font, text, flags, had.width(), measure);
  if (need.width() <= had.width() + kSlack && need.height() <= had.height() + kSlack) return true;
  if (recording()) record({QString::fromUtf8(who), text, need, had});
  return false;
}

namespace {

/// Where the ink of `text`, set into `box`, lies: the glyphs' tight outline on one line, the
/// laid-out lines otherwise.
QRectF inkOf(const QFont& font, const QString& text, const QRectF& box, int flags) {
  const QFontMetricsF metrics(font);
  const QRectF laid = metrics.boundingRect(box, flags & ~Qt::TextDontClip, text);
  if (!oneLine(text, flags)) return laid;
  return metrics.tightBoundingRect(text).translated(laid.left(), laid.top() + metrics.ascent());
}

/// Whether the painter draws into a scroll area's viewport (a list's rows), whose content runs
/// past its edges on purpose: what it hides is scrolled to.
bool scrolling(const QPainter& painter) {
  const auto* device = dynamic_cast<const QWidget*>(painter.device());
  const auto* area = device ? qobject_cast<const QAbstractScrollArea*>(device->parentWidget()) : nullptr;
  return area && area->viewport() == device;
}

/// Asks, while recording, whether the text fits its box and whether its ink lies on the
/// painted widget (text that runs off the widget is cut there whatever its box says), and
/// notes where it was drawn, so that texts drawn over each other are found when the recording
/// ends.
void check(const QPainter& painter, const QRectF& box, int flags, const QString& text, const char* who, Measure measure) {
  if (!recording() || text.isEmpty()) return;
  const QFont& font = painter.font();
  const QRectF ink = inkOf(font, text, box, flags);
  if (fits(font, text, box, flags, who, measure) && !scrolling(painter)) {
    const QRectF window = painter.worldTransform().inverted().mapRect(QRectF(painter.window()));
    if (!window.adjusted(-kInkSlack, -kInkSlack, kInkSlack, kInkSlack).contains(ink))
      record({QString::fromUtf8(who), text, ink.size(), ink.intersected(window).size()});
  }
  Placed placed{painter.device(), painter.worldTransform().mapRect(ink), text, QString::fromUtf8(who)};
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  if (r.on.load(std::memory_order_relaxed)) r.placed.push_back(std::move(placed));
}

/// Texts drawn on one device whose ink overlaps by more than the slack either way. The same
/// text drawn twice in the same place (a repaint) is one text.
std::vector<Miss> collisions(const std::vector<Placed>& placed) {
  std::vector<Miss> found;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Placed& a = placed[i];
      const Placed& b = placed[j];
      if (a.device != b.device || (a.text == b.text && a.ink == b.ink)) continue;
      const QRectF shared = a.ink.intersected(b.ink);
      if (shared.width() <= 2 * kSlack || shared.height() <= 2 * kSlack) continue;
      const QSizeF smaller = a.ink.width() * a.ink.height() <= b.ink.width() * b.ink.height() ? a.ink.size() : b.ink.size();
      found.push_back({a.who == b.who ? a.who : a.who + QStringLiteral(" and ") + b.who, a.text, shared.size(), smaller, b.text});
    }
  }
  return found;
}

}  // namespace

void draw(QPainter& painter, const QRectF& box, int flags, const QString& text, const char* who, Measure measure) {
  check(painter, box, flags, text, who, measure);
  painter.drawText(box, flags, text);
}

void drawElided(QPainter& painter, const QRectF& box, int flags, const QString& text, const char* who) {
  check(painter, box, flags, text, who, Measure::line);
  painter.drawText(box, flags, QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, box.width() + 0.5));
}

QString hiddenBy(const QString& text, const QString& shown) {
  if (shown == text) return {};
  QString kept = shown;
  kept.remove(QChar(0x2026));
  qsizetype front = 0;
  while (front < kept.size() && front < text.size() && kept[front] == text[front]) ++front;
  qsizetype back = 0;
  while (back < kept.size() - front && back < text.size() - front &&
         kept[kept.size() - 1 - back] == text[text.size() - 1 - back])
    ++back;
  return text.mid(front, text.size() - front - back);
}

QString elided(const QFont& font, const QString& text, Qt::TextElideMode mode, double width, const char* who,
               Shortened kind) {
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(text, mode, width + kSlack);
  if (shown == text || !recording() || kind == Shortened::identifier) return shown;
  // Named apart from a text that does not fit its box: the harness lists these on their own,
  // and its check decides which of them hide what the trader must read.
  record({QStringLiteral("elided ") + QString::fromUtf8(who), text, QSizeF(metrics.horizontalAdvance(text), metrics.height()),
          QSizeF(std::max(width, 0.0), metrics.height()), {}, hiddenBy(text, shown), kind == Shortened::sentence});
  return shown;
}

void paintsOwnText(QWidget* widget) {
  if (widget) widget->setProperty(kOwnText, true);
}

bool drawsOwnText(const QWidget& widget) { return widget.property(kOwnText).toBool(); }

void markOverlay(QWidget* widget) {
  if (widget) widget->setProperty(kOverlay, true);
}

bool isOverlay(const QWidget& widget) { return widget.property(kOverlay).toBool(); }

void startRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.misses.clear();
  r.placed.clear();
  r.on.store(true, std::memory_order_relaxed);
}

std::vector<Miss> stopRecording() {
  Recorder& r = recorder();
  const std::lock_guard lock(r.mutex);
  r.on.store(false, std::memory_order_relaxed);
  std::vector<Miss> misses = std::exchange(r.misses, {});
  for (Miss& miss : collisions(std::exchange(r.placed, {}))) misses.push_back(std::move(miss));
  return misses;
}

bool recording() { return recorder().on.load(std::memory_order_relaxed); }

}  // namespace qx::app::TextFit
