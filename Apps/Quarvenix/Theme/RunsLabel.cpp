/*
 * Turns a list of styled runs into one rich-text string, and rebuilds it on each theme change
 * because the run colours are written into the markup, where a new palette cannot reach them.
 */
#include "Theme/RunsLabel.h"

#include "Theme/Theme.h"

namespace qx::app {

std::vector<RunsLabel::Run> RunsLabel::filled(const std::string& text, const std::vector<Run>& fills) {
  std::vector<Run> out;
  std::size_t from = 0;
  std::size_t next = 0;
  while (true) {
    // Once the fills run out the search stops, so a surplus "%@" stays as written; surplus fills
    // are dropped. With one fill, "%@ of %@" gives that fill, then " of %@".
    const std::size_t at = next < fills.size() ? text.find("%@", from) : std::string::npos;
    if (at == std::string::npos) break;
    if (at > from) out.push_back({text.substr(from, at - from)});
    out.push_back(fills[next++]);
    from = at + 2;
  }
  if (from < text.size()) out.push_back({text.substr(from)});
  return out;
}

RunsLabel::RunsLabel(std::vector<Run> runs, double size, QFont::Weight weight, PaletteColor tint, QWidget* parent)
    : QLabel(parent), runs_(std::move(runs)), size_(size), weight_(weight), tint_(tint) {
  // Set outright, since a label left to detect the format could take text without a span for plain
  // and show an escaped "&" as "&amp;".
  setTextFormat(Qt::RichText);
  setForegroundRole(QPalette::WindowText);
  setAccessibleName(plain());
  restyle();
  connect(&Theme::shared(), &Theme::changed, this, &RunsLabel::restyle);
}

QString RunsLabel::plain() const {
  QString out;
  for (const Run& run : runs_) out += qtext(run.text);
  return out;
}

void RunsLabel::restyle() {
  setFont(Theme::ui(size_, weight_));
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Theme::color(tint_));
  setPalette(colours);
  QString html;
  for (const Run& run : runs_) {
    QString style;
    if (run.tint) style += QStringLiteral("color:%1;").arg(Theme::color(*run.tint).name());
    if (run.semibold) style += QStringLiteral("font-weight:600;");
    const QString text = qtext(run.text).toHtmlEscaped();
    html += style.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
  }
  setText(html);
  updateGeometry();
}

}  // namespace qx::app
