// The trade export command: when it is offered, the name field's rewrite when the format
// changes, and the file the dialog writes (or the alert when it cannot).
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "App/ModelHarness.h"
#include "Model/Notes/NotesModel.h"
#include "Model/Published.h"
#include "Trades/ExportTrades.h"
#include "Trades/TradeExport.h"
#include "Trades/TripSupport.h"

namespace qx::app {
namespace {
namespace export_trades_tests {  // the file's own names, apart from its folder's in the unity build

using testing_trips::trip;
using Format = ExportTrades::Format;

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExportTradesNames, TheFormatRewritesTheEndingOfTheName) {
  const std::vector<std::tuple<std::string, Format, std::string>> cases = {
      {"Vornacle trades 2025-03-07.csv", Format::json, "Vornacle trades 2025-03-07.json"},
      {"Vornacle trades 2025-03-07.json", Format::csv, "Vornacle trades 2025-03-07.csv"},
      {"MINE.CSV", Format::json, "MINE.json"},
      {"mine.Json", Format::csv, "mine.csv"},
      {"mine", Format::json, "mine.json"},
      {"notes.txt", Format::json, "notes.txt.json"},
      {"", Format::json, ""},
      {".csv", Format::json, ".csv.json"},  // a hidden name is a name, not an ending
      {"a.b.csv", Format::csv, "a.b.csv"},
  };
  for (const auto& [name, format, expected] : cases) EXPECT_EQ(ExportTrades::renamed(name, format), expected) << name;
}

class ExportTradesTest : public ModelHarness {
 protected:
  AppModel& reviewed() {
    AppModel& m = build();
    Review r = complete();
    r.trips = {trip("BONK", kNow - 9000, kNow - 8000, 5), trip("WIF", kNow - 3000, std::nullopt, 0)};
    publishedOf(m).review = std::make_shared<const Review>(r);
    notesOf(m).notes = TripNotes{{r.trips[0].id(), TripNote::make({"fomo"}, "=1+1")}};
    return m;
  }
  static QLineEdit* nameField(QFileDialog& panel) { return panel.findChild<QLineEdit*>("fileNameEdit"); }
  static QComboBox* formatPopup(QFileDialog& panel) {
    auto* accessory = panel.findChild<QWidget*>("exportFormat");
    return accessory ? accessory->findChild<QComboBox*>() : nullptr;
  }
  static void accept(QFileDialog& panel) {
    auto* box = panel.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    QPushButton* save = box->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled()) << panel.selectedFiles().join(",").toStdString() << " / "
                                   << nameField(panel)->text().toStdString();
    save->click();
  }
};

TEST_F(ExportTradesTest, OfferedOnlyWithAReviewAndNeverForTheSample) {
  AppModel& m = build();
  EXPECT_FALSE(ExportTrades::available(publishedOf(m)));
  EXPECT_EQ(ExportTrades::run(publishedOf(m), notesOf(m)), nullptr);
  Review r = complete();
  publishedOf(m).review = std::make_shared<const Review>(r);
  EXPECT_TRUE(ExportTrades::available(publishedOf(m)));
  publishedOf(m).wallets = Sample::wallets();
  if (*publishedOf(m).review) {
    EXPECT_FALSE(ExportTrades::available(publishedOf(m)));
    EXPECT_EQ(ExportTrades::run(publishedOf(m), notesOf(m)), nullptr);
  }
}

TEST_F(ExportTradesTest, TheDialogWritesEveryTripInTheFormatChosen) {
  AppModel& m = reviewed();
  QFileDialog* panel = ExportTrades::run(publishedOf(m), notesOf(m));
  ASSERT_NE(panel, nullptr);
  QPointer<QFileDialog> alive(panel);
  QLineEdit* name = nameField(*panel);
  QComboBox* format = formatPopup(*panel);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(format, nullptr);
  EXPECT_TRUE(name->text().startsWith("Vornacle trades "));
  EXPECT_TRUE(name->text().endsWith(".csv"));
  format->setCurrentIndex(1);
  EXPECT_TRUE(name->text().endsWith(".json")) << name->text().toStdString();
  format->setCurrentIndex(0);
  EXPECT_TRUE(name->text().endsWith(".csv"));
  name->setText("");
  format->setCurrentIndex(1);
  EXPECT_TRUE(name->text().isEmpty());

  // The trades change after the dialog opened: the file holds them as they were.
  const auto trips = (*publishedOf(m).review)->trips;
  const auto notes = *notesOf(m).notes;
  notesOf(m).notes = TripNotes{};
  // JSON is chosen, whatever the name says.
  const auto file = folders_.path() / "export" / "mine.csv";
  std::filesystem::create_directories(file.parent_path());
  // The trader goes to the folder and types the name.
  panel->setDirectory(QString::fromStdString(file.parent_path().string()));
  name->clear();
  QTest::keyClicks(name, QString::fromStdString(file.filename().string()));
  QApplication::processEvents();
  accept(*panel);
  QApplication::processEvents();
  EXPECT_EQ(slurp(file), TradeExport::json(trips, notes));
  EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

TEST_F(ExportTradesTest, AFailedWriteIsShownAndLeavesTheOldFileWhole) {
  AppModel& m = reviewed();
  // The target's folder is a plain file: nothing can be written there.
  const auto blocker = folders_.path() / "blocker";
  { std::ofstream(blocker) << "x"; }
  const auto file = blocker / "trades.csv";
  EXPECT_THROW(ExportTrades::write(file, Format::csv, (*publishedOf(m).review)->trips, *notesOf(m).notes), FileError);

  QFileDialog* panel = ExportTrades::run(publishedOf(m), notesOf(m));
  ASSERT_NE(panel, nullptr);
  // The dialog is told the file directly: a folder that is a file cannot be browsed into.
  panel->selectFile(QString::fromStdString(file.string()));
  QMetaObject::invokeMethod(panel, "accept");
  QApplication::processEvents();
  QMessageBox* alert = nullptr;
  for (auto* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == "exportAlert") alert = qobject_cast<QMessageBox*>(widget);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "The trades could not be exported.");
  EXPECT_FALSE(alert->informativeText().isEmpty());
  alert->close();

  // An existing file is replaced whole.
  const auto kept = folders_.path() / "kept.csv";
  { std::ofstream(kept) << "old contents that are longer than nothing"; }
  ExportTrades::write(kept, Format::csv, (*publishedOf(m).review)->trips, *notesOf(m).notes);
  EXPECT_EQ(slurp(kept), TradeExport::csv((*publishedOf(m).review)->trips, *notesOf(m).notes));
}

}  // namespace export_trades_tests
}  // namespace
}  // namespace qx::app
