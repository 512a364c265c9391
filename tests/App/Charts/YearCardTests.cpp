/*
 * Checks the year card on its whole way out of the program: the texts chosen from a year's
 * figures, the PNG drawn from them at twice the card's size, and the sheet that copies, saves,
 * drags and mails that PNG. A sample year and a fixed time go in, so texts and bytes can be
 * compared exactly. What leaves the sheet is held against the bytes of its current drawing, which
 * a switch or a new appearance replaces. Text zoom, theme and PATH belong to the whole process, so
 * tests that change them hold an object whose destructor puts them back.
 */
#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "Charts/CardRenderer.h"
#include "Charts/CardSheet.h"
#include "Charts/PictureText.h"
#include "Charts/YearCard.h"
#include "Charts/YearSheet.h"
#include "Foundation/Fmt.h"
#include "Theme/Components.h"
#include "Theme/Switch.h"
#include "Theme/TextFit.h"
#include "Theme/Theme.h"

namespace {
namespace year_card_tests {

using namespace qx;
using namespace qx::app;

// Fills in the optional figures, so that a test can reset or overwrite one to reach another case.
// A Named holds a label, an amount and a count: 09:00, 412.5 and 12 can come out as "09:00, 12
// trades · +$412".
YearInReview sampleYear() {
  YearInReview year;
  year.year = 2025;
  year.complete = true;
  year.trades = 120;
  year.days = 45;
  year.pnl = -850;
  year.winRate = 0.42;
  year.medianHold = 3600;
  year.bestHour = YearInReview::Named{"09:00", 412.5, 12};
  year.mostTraded = YearInReview::Named{"WIF", 300, 31};
  // The cost of a habit is stored as a positive amount and gets its minus sign on the card: 1234
  // is shown as −$1,234.
  year.costliestHabit = YearInReview::Named{"Chasing pumps", 1234, 9};
  year.bestRule = YearInReview::Named{"Time stop", 2100, 40};
  year.longestKept = 12;
  year.topTag = YearInReview::Named{"FOMO", 0, 7};
  return year;
}

/// Restores the text size and appearance a test changed.
struct Look {
  ~Look() {
    TextZoom::shared().setPaused(false);
    TextZoom::shared().setScale(1.0);
    Theme::shared().apply(Appearance::light);
  }
};

// Decodes the PNG bytes themselves, so it measures what a receiver would get. Bytes that cannot be
// decoded leave a null image of size 0 × 0, which fails the comparison.
QSize pngSize(const QByteArray& png) {
  QImage image;
  image.loadFromData(png, "PNG");
  return image.size();
}

constexpr Date kNow = 1766102400;  // 2025-12-19

TEST(CardRenderer, DrawsAtTwiceTheCardSizeTheSameAtEveryTextSize) {
  Look look;
  YearCard card(sampleYear(), true, true, kNow);
  const auto normal = CardRenderer::render(card, QSize(1200, 675), AppearanceName::light);
  ASSERT_TRUE(normal);
  EXPECT_EQ(pngSize(normal->png), QSize(2400, 1350));
  EXPECT_EQ(normal->image.deviceIndependentSize().toSize(), QSize(1200, 675));
  EXPECT_FALSE(TextZoom::shared().paused());

  // The second card is built as well as drawn at the largest text size, so the zoom may enter the
  // picture at neither step. Equal bytes rule out even a shift of one pixel.
  TextZoom::shared().setScale(TextZoom::steps.back());
  YearCard large(sampleYear(), true, true, kNow);
  const auto zoomedRender = CardRenderer::render(large, QSize(1200, 675), AppearanceName::light);
  ASSERT_TRUE(zoomedRender);
  EXPECT_EQ(zoomedRender->png, normal->png);

  const auto dark = CardRenderer::render(card, QSize(1200, 675), AppearanceName::dark);
  ASSERT_TRUE(dark);
  EXPECT_NE(dark->png, normal->png);
  const Rgba surface = *resolve(PaletteColor::surface, AppearanceName::dark);
  // At twice the size, pixel (4, 4) lies 2 units in from the corner, where the card shows nothing
  // but its ground colour.
  EXPECT_EQ(dark->image.pixelColor(4, 4), QColor(surface.red, surface.green, surface.blue));
  // The palette goes back to the sheet's appearance after a render in another one.
  EXPECT_EQ(Theme::shared().appearance(), AppearanceName::light);
}

// The flag is set by hand before each render, so finding it clear afterwards shows that render
// clears it on both ways out, with a picture and without one, whatever it was before.
TEST(CardRenderer, NoPictureClearsThePauseFlagToo) {
  Look look;
  QWidget empty;
  empty.setFixedSize(0, 0);
  TextZoom::shared().setPaused(true);
  EXPECT_FALSE(CardRenderer::render(empty, QSize(1200, 675), AppearanceName::light));
  EXPECT_FALSE(TextZoom::shared().paused());
  // Cleared, not restored, after a successful render too.
  YearCard card(sampleYear(), false, false, kNow);
  TextZoom::shared().setPaused(true);
  EXPECT_TRUE(CardRenderer::render(card, QSize(1200, 675), AppearanceName::light));
  EXPECT_FALSE(TextZoom::shared().paused());
}

TEST(YearCard, TitlesAndPrivacySwitches) {
  YearInReview year = sampleYear();
  auto texts = YearCardTexts::make(year, false, false, kNow);
  EXPECT_EQ(texts.title, "Your 2025");
  year.complete = false;
  EXPECT_EQ(YearCardTexts::make(year, false, false, kNow).title, "Your 2025 to " + Fmt::day(kNow));

  // Off by default: no dollar figure, no token name, no amount after a " · ".
  ASSERT_EQ(texts.figures.size(), 3u);
  EXPECT_EQ(texts.figures[0].value, "120");
  EXPECT_EQ(texts.figures[0].caption, "trades on 45 days");
  for (const auto& tile : texts.tiles) {
    EXPECT_EQ(tile.value.find("\u00B7"), std::string::npos) << tile.value;
    EXPECT_EQ(tile.value.find("$"), std::string::npos) << tile.value;
    EXPECT_EQ(tile.value.find("WIF"), std::string::npos) << tile.value;
  }
  EXPECT_EQ(texts.tiles[1].value, "One token, 31 trades");

  const auto open = YearCardTexts::make(sampleYear(), true, true, kNow);
  ASSERT_EQ(open.figures.size(), 4u);
  EXPECT_EQ(open.figures[3].caption, "result");
  EXPECT_EQ(open.figures[3].tint, PaletteColor::loss);
  // The 412.5 is shown without cents as $412. The invisible word joiner U+2060 after the sign
  // keeps a line break from parting it from the amount.
  EXPECT_EQ(open.tiles[0].value, "09:00, 12 trades \u00B7 +\u2060$412");
  EXPECT_EQ(open.tiles[1].value, "WIF, 31 trades");
  EXPECT_EQ(open.tiles[3].value, "Chasing pumps \u00B7 \u2212\u2060$1,234");
  EXPECT_EQ(open.tiles[4].value, "Time stop \u00B7 +\u2060$2,100 in the replay");
  EXPECT_EQ(open.tiles[5].value, "12 trading days in a row");
}

TEST(YearCard, ALongCostliestHabitShowsItsNameAndAmountWhole) {
  Look look;
  YearInReview year = sampleYear();
  year.costliestHabit = YearInReview::Named{"You lose on tokens from web.telegram.org \u00b7 Copper Kettle Calls", 1791, 9};
  for (const bool dollars : {true, false}) {
    YearCard card(year, dollars, true, kNow);
    // The recording has to surround grab(), which paints the card there and then. Each entry it
    // returns is a text that did not fit its place.
    TextFit::startRecording();
    card.grab();
    const auto misses = TextFit::stopRecording();
    // Three lines hold the name and its amount: nothing drawn ends in an ellipsis, or is cut.
    for (const auto& miss : misses) ADD_FAILURE() << dollars << ": " << miss.painter.toStdString() << " " << miss.text.toStdString();
  }
  // Two lines would not: the rule of the tiles is what keeps the amount.
  const QFont font = pictureFont(23, QFont::Medium);
  const QString habit = QString::fromUtf8("You lose on tokens from web.telegram.org \u00b7 Copper Kettle Calls \u00b7 \u2212$1,791");
  EXPECT_TRUE(pictureLines(habit, font, 340, 2).back().endsWith(QChar(0x2026)));
  // With a third line the whole text fits into a width of 340. Joining the lines with spaces gives
  // it back unchanged, so no word was lost at a break.
  const QStringList three = pictureLines(habit, font, 340, 3, TextFit::Shortened::name);
  EXPECT_EQ(three.size(), 3);
  EXPECT_EQ(three.join(u' '), habit);
}

TEST(YearCard, TintsFallbacksAndHiddenTags) {
  struct Case {
    double pnl;
    PaletteColor tint;
  };
  // Both 0.004 and −0.004 round to zero cents, so they count as neither gain nor loss. NaN
  // compares as neither above nor below zero and is muted too.
  for (const Case& c : {Case{0.004, PaletteColor::muted}, Case{-0.004, PaletteColor::muted}, Case{-850, PaletteColor::loss},
                        Case{12, PaletteColor::gain}, Case{std::nan(""), PaletteColor::muted}}) {
    YearInReview year = sampleYear();
    year.pnl = c.pnl;
    EXPECT_EQ(YearCardTexts::make(year, true, false, kNow).figures.back().tint, c.tint) << c.pnl;
  }

  YearInReview bare = sampleYear();
  bare.medianHold.reset();
  bare.bestHour.reset();
  bare.costliestHabit.reset();
  bare.bestRule.reset();
  bare.longestKept.reset();
  bare.topTag.reset();
  const auto texts = YearCardTexts::make(bare, false, false, kNow);
  EXPECT_EQ(texts.figures.size(), 2u);
  const std::vector<std::pair<std::string, std::string>> fallbacks = {
      {"Best hour", "Not enough trades"}, {"Most used tag", "No tags"},       {"Your costliest habit", "None found"},
      {"Best rule", "None found"},        {"All your rules kept", "No rules followed"}};
  for (const auto& entry : fallbacks) {
    const std::string& title = entry.first;
    const std::string& fallback = entry.second;
    const auto it = std::find_if(texts.tiles.begin(), texts.tiles.end(), [&](const auto& t) { return t.title == title; });
    ASSERT_NE(it, texts.tiles.end()) << title;
    EXPECT_EQ(it->value, fallback);
    EXPECT_TRUE(it->muted);
  }

  // A tag that names a wallet never reaches the picture.
  for (const std::string tag : {"0x52908400098527886E0F7030069857D2E4169EE7", "vitalik.eth",
                                "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV"}) {
    YearInReview year = sampleYear();
    year.topTag = YearInReview::Named{tag, 0, 7};
    // Both switches are on here, so such a tag is dropped whatever the user chose, and the tile
    // reads as it does for a year without tags.
    const auto tile = YearCardTexts::make(year, true, true, kNow).tiles[2];
    EXPECT_EQ(tile.value, "No tags") << tag;
  }
}

TEST(YearSheet, SwitchesRedrawAndTheFileNameStays) {
  Look look;
  YearSheet sheet(sampleYear(), kNow);
  EXPECT_EQ(sheet.texts().title, "Your 2025");
  EXPECT_EQ(sheet.texts().fileName, "Vornacle 2025.png");
  EXPECT_EQ(sheet.texts().shareTitle, "My 2025 in trades");
  EXPECT_FALSE(sheet.dollarsBox()->isChecked());
  EXPECT_FALSE(sheet.namesBox()->isChecked());
  ASSERT_TRUE(sheet.rendered());
  const QByteArray hidden = sheet.rendered()->png;
  const int draws = sheet.draws();

  // Clicks near the left end at half height, on the switch itself. Without a position QTest would
  // click the middle of the widget.
  QTest::mouseClick(sheet.dollarsBox(), Qt::LeftButton, {}, QPoint(4, sheet.dollarsBox()->height() / 2));
  EXPECT_TRUE(sheet.dollarsBox()->isChecked());
  EXPECT_EQ(sheet.draws(), draws + 1);
  EXPECT_NE(sheet.rendered()->png, hidden);
  EXPECT_EQ(sheet.texts().fileName, "Vornacle 2025.png");
  EXPECT_EQ(YearSheet::keyOf(true, false), "true|false");
}

TEST(CardSheet, CopySaveAndDragHandOutTheSameBytes) {
  Look look;
  QTemporaryDir folder;
  YearSheet sheet(sampleYear(), kNow);
  ASSERT_TRUE(sheet.rendered());
  const QByteArray png = sheet.rendered()->png;
  EXPECT_EQ(sheet.copyButton()->text(), "Copy Image");
  QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet.copied());
  EXPECT_EQ(sheet.copyButton()->text(), "\u2713 Done");
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/png"), png);

  const auto saved = std::filesystem::path(folder.path().toStdString()) / "Vornacle 2025.png";
  EXPECT_EQ(sheet.saveTo(saved), std::nullopt);
  QFile file(QString::fromStdString(saved.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), png);
  EXPECT_TRUE(sheet.saveTo(std::filesystem::path(folder.path().toStdString()) / "missing" / "x.png"));

  const auto first = sheet.dragFile();
  const auto second = sheet.dragFile();
  EXPECT_NE(first.parent_path(), second.parent_path());
  EXPECT_EQ(first.filename(), "Vornacle 2025.png");
  QFile dragged(QString::fromStdString(first.string()));
  ASSERT_TRUE(dragged.open(QIODevice::ReadOnly));
  EXPECT_EQ(dragged.readAll(), png);

  // A new appearance draws the card again and the Copy label goes back.
  Theme::shared().apply(Appearance::dark);
  // The clipboard still holds the light picture, so "Done" would no longer be true of the card now
  // on show.
  EXPECT_FALSE(sheet.copied());
  EXPECT_EQ(sheet.copyButton()->text(), "Copy Image");
  EXPECT_NE(sheet.rendered()->png, png);

  // Pruning takes the folders an earlier run left an hour ago, never one another running copy
  // (a second window, a test beside this one) wrote a moment ago.
  std::filesystem::last_write_time(first.parent_path(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  // Age is judged by the folder's time of last change, so setting that back two hours is enough to
  // make the first one old. The second keeps its fresh time.
  CardSheet::pruneDragFolders();
  EXPECT_FALSE(std::filesystem::exists(first.parent_path()));
  EXPECT_TRUE(std::filesystem::exists(second));
}

/// PATH set to one folder while it lives, and back afterwards.
class OnlyPath {
 public:
  // The member is filled before the body runs, so it holds PATH as it was before the change. Two
  // of these must end in the reverse order of their start, or the wrong value is left behind;
  // scopes see to that.
  explicit OnlyPath(const QString& folder) : was_(qgetenv("PATH")) { qputenv("PATH", folder.toLocal8Bit()); }
  ~OnlyPath() { qputenv("PATH", was_); }

 private:
  QByteArray was_;
};

TEST(CardSheet, ShareHandsTheCardToTheMailProgramAndIsLeftOutWithoutOne) {
  Look look;
  QTemporaryDir bin;
  {
    OnlyPath none(bin.path());
    YearSheet sheet(sampleYear(), kNow);
    ASSERT_TRUE(sheet.rendered());
    // isVisibleTo asks whether the button would show if the sheet did. The sheet is not shown
    // here, so isVisible would be false with a mail program as well.
    EXPECT_FALSE(sheet.shareButton()->isVisibleTo(&sheet)) << "no mail program, no Share";
    EXPECT_FALSE(sheet.share());
  }
  // A mail program that writes down what it was asked to send.
  const QString asked = bin.filePath(QStringLiteral("asked.txt"));
  QFile script(bin.filePath(QStringLiteral("xdg-email")));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // Writes one argument per line into a .part file and renames it at the end, so that asked.txt
  // appears whole. Otherwise the wait below could end on a file still half written.
  script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\nmv '%1.part' '%1'\n")
                   .arg(asked)
                   .toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // The test's own folder comes first, so its xdg-email is found before an installed one. The
  // system folders follow because the script needs mv.
  OnlyPath mail(bin.path() + QStringLiteral(":/usr/bin:/bin"));
  YearSheet sheet(sampleYear(), kNow);
  ASSERT_TRUE(sheet.rendered());
  EXPECT_TRUE(sheet.shareButton()->isVisibleTo(&sheet));
  EXPECT_TRUE(sheet.shareButton()->isEnabled());
  QTest::mouseClick(sheet.shareButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(asked); }, 10'000));
  QFile got(asked);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  const QStringList words = QString::fromUtf8(got.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(words.size(), 4) << words.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(words[0], QStringLiteral("--subject"));
  EXPECT_EQ(words[1], QStringLiteral("My 2025 in trades"));
  EXPECT_EQ(words[2], QStringLiteral("--attach"));
  // The attachment has to outlast the script that was given its path, since a mail program may
  // open it later.
  QFile attached(words[3]);
  ASSERT_TRUE(attached.open(QIODevice::ReadOnly)) << words[3].toStdString();
  EXPECT_EQ(attached.readAll(), sheet.rendered()->png);
  EXPECT_TRUE(words[3].endsWith(QStringLiteral("/Vornacle 2025.png")));
}

TEST(CardSheet, SaveProposesThePicturesFolderNotTheProgramsOwn) {
  const QString proposed = CardSheet::proposedSave("Vornacle 2025.png");
  const QFileInfo file(proposed);
  EXPECT_TRUE(file.isAbsolute()) << proposed.toStdString();
  EXPECT_EQ(file.fileName(), QStringLiteral("Vornacle 2025.png"));
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_EQ(file.absolutePath(), QDir(pictures).exists() ? QDir(pictures).absolutePath() : QDir::homePath());
  QString seen;
  YearSheet sheet(sampleYear(), kNow);
  sheet.setChooser([&](QWidget*, const QString& offered) {
    seen = offered;
    return QString();
  });
  sheet.save();
  EXPECT_EQ(seen, proposed);
}

// Uses the base sheet with a draw function that returns no card, so each action has to cope with
// having no bytes to hand out.
TEST(CardSheet, WithoutACardNothingActsAndEscapeCloses) {
  CardSheet sheet(CardSheet::Texts{"T", "S", "x.png", "T"}, QSize(1200, 675), "", nullptr,
                  [](AppearanceName) { return std::optional<RenderedCard>(); });
  EXPECT_FALSE(sheet.rendered());
  EXPECT_FALSE(sheet.copyButton()->isEnabled());
  EXPECT_FALSE(sheet.doneButton()->isEnabled());
  EXPECT_FALSE(sheet.shareButton()->isVisibleTo(&sheet));
  // Called directly, because a disabled button would ignore the click and copy() would not be
  // reached.
  sheet.copy();
  EXPECT_FALSE(sheet.copied());
  EXPECT_THROW(sheet.dragFile(), std::runtime_error);
  sheet.show();
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

}  // namespace year_card_tests
}  // namespace
