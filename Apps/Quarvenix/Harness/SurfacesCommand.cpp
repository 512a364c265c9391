// The command bar's named surfaces and the trade export the render pass writes beside the
// images.
#include <QWidget>

#include <cstdio>
#include <exception>

#include "Harness/SurfaceRender.h"
#include "Model/AppModel.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"
#include "Shell/TrayTile.h"
#include "Trades/ExportTrades.h"
#include "Workspace/CommandPalette.h"

namespace qx::app {

namespace {

/// The palette over the ground of a frame zoomed 1000 by 640, with `text` typed.
std::unique_ptr<QWidget> commandFrame(AppModel& model, const std::shared_ptr<const Review>& review,
                                      const std::shared_ptr<const RuleBook>& book, const QString& text) {
  auto frame = std::make_unique<QWidget>();
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, Theme::color(PaletteColor::ground));
  frame->setPalette(palette);
  frame->setFixedSize(static_cast<int>(zoomed(1000)), static_cast<int>(zoomed(640)));
  auto* bar = new CommandPalette(model, review, book, [] {}, frame.get(), [] {});
  bar->setGeometry(frame->rect());
  bar->setText(text);
  return frame;
}

}  // namespace

void addCommandSurfaces(AppModel& model, std::vector<SurfaceRender::Surface>& surfaces) {
  // The tray's tile as a read shows it, at the platform's largest icon size.
  surfaces.push_back({"dock-progress", QSizeF(256, 256), [] {}, [] {
                        auto tile = std::make_unique<TrayTileView>(0.42);
                        tile->setFixedSize(256, 256);
                        return std::unique_ptr<QWidget>(std::move(tile));
                      }});
  const auto review = *model.review;
  const auto book = *model.book;
  if (!review || !book) return;
  // The first rule in Test that keeps something, by the first five letters of its name.
  QString query = QStringLiteral("stop");
  for (const auto& rule : book->rules) {
    if (model.state(rule) == RuleState::trying && rule.keeps) {
      query = QString::fromStdString(rule.name).toLower().left(5);
      break;
    }
  }
  surfaces.push_back({"command-rule", std::nullopt, [] {},
                      [&model, review, book, query] { return commandFrame(model, review, book, query); }});
  surfaces.push_back({"command-habit", std::nullopt, [] {}, [&model, review, book] {
                        return commandFrame(model, review, book, QStringLiteral("you buy"));
                      }});
}

void writeTradesExport(const AppModel& model, const std::filesystem::path& folder) {
  const auto review = *model.review;
  if (!review) return;
  try {
    ExportTrades::write(folder / "trades.csv", ExportTrades::Format::csv, review->trips, *model.notes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "trades.csv was not written: %s\n", error.what());
  }
}

}  // namespace qx::app
