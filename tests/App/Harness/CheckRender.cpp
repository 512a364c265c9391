// The render harness's end-to-end check: runs the test build's program with
// "--render-surfaces DIR --sample" in temporary XDG folders without a display, and checks that
// it ended by itself in time and drew each surface it chose in light and dark, each a real
// image (not one colour) and the two appearances different, that its layout report lists no
// cut text and no overlapping widgets, and that no ellipsis hides a word of a name or a figure.
//
//   check_render PROGRAM SECONDS [--per-surface S] [--or-none] [--expect NAME]...
//                [--checks [--allow-fail TEXT]...] [--allow-elided TEXT]... [--own-profile]
//                [--picture IMAGE=FILE]... [HARNESS OPTIONS...]
//   check_render PROGRAM SECONDS [--per-surface S] --steady [HARNESS OPTIONS...]
//   check_render --elision REPORT
//   check_render --drawn REPORT [--light-only]
//   check_render --figures REPORT
//
// The run may take SECONDS to start and review the sample, and S seconds more for each surface
// it has drawn so far (none without "--per-surface"): past that it counts as hung.
//
// "--expect NAME" names a surface the run must draw. A run drawing nothing fails unless
// "--or-none" is given (the run of whatever the other runs' prefixes leave, which may one day
// be nothing). "--checks": the run must leave the self-checks' files and "trades.csv", none of
// them empty, and no line saying "FAIL" but those beginning with an "--allow-fail" text (a
// fault found and not mended yet, listed where the entry is made). "--own-profile": the run
// starts as a trader would start it, with a home folder and no XDG folders set; it must keep
// away from that profile, writing nothing below the home folder. The harness options that
// follow (a zoom, "--render-only", "--render-except") go to the program as they are.
// "--allow-elided TEXT": a shortening that hides a name or a figure and whose line begins with
// TEXT is a known fault not mended yet; it is listed and does not fail the entry.
// "--picture IMAGE=FILE": the committed picture FILE (the README's) must have the pixels of IMAGE
// ("ws-overview-light.png") drawn to a file, so that a change to the window shows it is stale.
//
// "--steady" draws the chosen surfaces twice, each run in fresh XDG folders, the second with
// the model's clock an hour and a bit away (within the same day), and fails when a surface
// that the runs' "unsteady.txt" does not name gave different image bytes, or was drawn in one
// run only: a picture that changes with the clock, a random plan id or a salt must be marked,
// so that comparisons of images between runs leave it out.
//
// "--no-png" (a harness option, passed on) has the run draw and check every image without
// encoding it: the harness writes "drawn.txt", a line per image with its size, a digest of its
// pixels and whether it is blank, and this check reads the list in place of the files, with
// the same faults.
//
// "--drawn REPORT" applies the image checks alone to a list in the form of "drawn.txt" (with
// "--light-only" as a light-only run's), and fails when an image in it is not drawn right.
//
// Every run that draws also leaves "figures.txt", the figures its surfaces drew by what they
// are (a day's trades, a total, a habit's cost, the last read, ...): a key drawn with two
// values fails the entry, and so does a missing report. "--figures REPORT" applies
// that check alone to a report in its form.
//
// "--elision REPORT" applies the shortening rule alone to a report in the form of the run's
// "elided.txt", and fails when a line of it hides a word of a name or a figure.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Harness/ImageCheck.h"

namespace {

int fail(const QString& why) {
  std::fprintf(stderr, "FAILED: %s\n", qPrintable(why));
  return 1;
}

// The run's layout report: every line is a text cut or two widgets over each other in a drawn
// surface. Fails listing them, and when the run left no report at all.
int layoutFaults(const QDir& folder) {
  QFile report(folder.filePath("layout.txt"));
  if (!report.open(QIODevice::ReadOnly | QIODevice::Text)) return fail("the run wrote no layout report (layout.txt)");
  const QStringList lines = QString::fromUtf8(report.readAll()).split(u'\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) std::fprintf(stderr, "%s\n", qPrintable(line));
  if (!lines.isEmpty()) return fail(QString("%1 layout problems in the drawn surfaces").arg(lines.size()));
  return 0;
}

// The gate's rule for the run's shortenings ("elided.txt", one line for each text a painter
// shortened with an ellipsis, ending in what the ellipsis hid): a shortening is a fault when the
// text was a name (a token, a rule, a tag, a wallet: every hidden letter is a word of it the
// trader cannot read) or when what it hid holds a digit (a figure, or part of one, went with the
// words) or a word in capitals (a token's symbol). Only a sentence whose last words give way,
// none of them part of a figure or a name, is shortened by design; an address or an id shortened
// in its middle is never listed. A line the rule cannot read counts as a fault, so that a change
// of the report's form cannot empty the gate.
struct Shortening {
  bool read = false;
  bool sentence = false;
  QString hidden;
};

Shortening readShortening(const QString& line) {
  static const QRegularExpression tail(QString::fromLatin1(R"re(, hides "(.*)" of a (name|sentence)$)re"));
  const QRegularExpressionMatch match = tail.match(line);
  if (!match.hasMatch()) return {};
  return {true, match.captured(2) == QLatin1String("sentence"), match.captured(1)};
}

bool hidesNameOrFigure(const QString& line) {
  const Shortening cut = readShortening(line);
  if (!cut.read || !cut.sentence) return true;
  if (std::any_of(cut.hidden.begin(), cut.hidden.end(), [](QChar c) { return c.isDigit(); })) return true;
  // A word in capitals is a token's symbol as traders write it (BONK, WIF): a sentence that
  // names one loses a name with it, though its painter filed it as a sentence.
  static const QRegularExpression symbol(QStringLiteral("(^|[^\\p{L}])\\p{Lu}{2,}($|[^\\p{L}])"));
  return symbol.match(cut.hidden).hasMatch();
}

/// The shortenings in the report at `path` that hide a word of a name or a figure: each listed,
/// and counted. The sentences shortened by design are listed apart and pass, and so are the
/// faults beginning with a `known` text (found and not mended yet, listed where the entry is
/// made, each named in the output so that it stays in sight).
int elisionFaults(const QString& path, const QStringList& known = {}) {
  QFile report(path);
  // Left out when nothing was shortened.
  if (!report.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  const QStringList lines = QString::fromUtf8(report.readAll()).split(u'\n', Qt::SkipEmptyParts);
  QStringList faults, byDesign, allowed;
  for (const QString& line : lines) {
    if (!hidesNameOrFigure(line)) {
      byDesign << line;
    } else if (std::any_of(known.begin(), known.end(), [&line](const QString& start) { return line.startsWith(start); })) {
      allowed << line;
    } else {
      faults << line;
    }
  }
  if (!byDesign.isEmpty()) {
    std::printf("%lld sentences whose last words gave way, no figure among them:\n", static_cast<long long>(byDesign.size()));
    for (const QString& line : byDesign) std::printf("  %s\n", qPrintable(line));
  }
  if (!allowed.isEmpty()) {
    std::printf("%lld known shortenings not mended yet, allowed by the entry:\n", static_cast<long long>(allowed.size()));
    for (const QString& line : allowed) std::printf("  %s\n", qPrintable(line));
  }
  for (const QString& start : known) {
    if (std::none_of(allowed.begin(), allowed.end(), [&start](const QString& line) { return line.startsWith(start); }))
      std::printf("The allowance \"%s\" matched nothing: take it out of the entry.\n", qPrintable(start));
  }
  for (const QString& line : faults) std::fprintf(stderr, "%s\n", qPrintable(line));
  std::printf("%lld of %lld shortenings hide a word of a name or a figure\n", static_cast<long long>(faults.size()),
              static_cast<long long>(lines.size()));
  return static_cast<int>(faults.size());
}

/// The run's figures report ("figures.txt", a line per figure the surfaces drew, by its key):
/// every line beginning with "FAIL " is a key drawn with two values, each listed. A run that
/// drew surfaces and left no report fails too.
int figureFaults(const QString& path) {
  QFile report(path);
  if (!report.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "the run wrote no figures report (%s)\n", qPrintable(path));
    return 1;
  }
  const QStringList lines = QString::fromUtf8(report.readAll()).split(u'\n', Qt::SkipEmptyParts);
  int faults = 0;
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1String("FAIL "))) continue;
    std::fprintf(stderr, "%s\n", qPrintable(line));
    ++faults;
  }
  std::printf("%d of %lld figures drawn with two values\n", faults, static_cast<long long>(lines.size()));
  return faults;
}

/// What an entry requires of one surface's images, from what was found of them: a light image
/// that is not blank, and, unless the run drew light alone, a dark one that is not blank either
/// and differs from the light. Empty when the surface is drawn right.
QString imageFault(bool lightOnly, bool hasDark, bool lightBlank, bool darkBlank, bool same) {
  if (lightOnly) {
    if (hasDark) return "was drawn in dark in a light-only run";
    if (lightBlank) return "is blank in light";
    return {};
  }
  if (!hasDark) return "has no dark image";
  if (lightBlank) return "is blank in light";
  if (darkBlank) return "is blank in dark";
  if (same) return "looks the same in light and dark";
  return {};
}

/// One line of "drawn.txt": the file the image stands for, its size, the digest of its pixels
/// and whether it is blank.
struct Drawn {
  QString file;
  QString digest;
  bool blank = true;
};

/// The lines of a "drawn.txt"; a line that does not read as one is counted in `unread`, so that
/// a change of the list's form cannot empty the check.
QList<Drawn> readDrawn(const QString& path, int& unread) {
  static const QRegularExpression form(QString::fromLatin1(R"re(^(\S+\.png) ([0-9]+)x([0-9]+) ([0-9a-f]{16}) (drawn|blank)$)re"));
  QList<Drawn> list;
  unread = 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch match = form.match(line);
    if (!match.hasMatch()) {
      std::fprintf(stderr, "drawn.txt: a line not read: %s\n", qPrintable(line));
      ++unread;
      continue;
    }
    // A picture with no pixels is as blank as one of a single colour.
    const bool empty = match.captured(2).toInt() == 0 || match.captured(3).toInt() == 0;
    list.push_back({match.captured(1), match.captured(4), empty || match.captured(5) == QLatin1String("blank")});
  }
  return list;
}

/// The light images a run has drawn so far: its files, or with "--no-png" its lines in
/// "drawn.txt".
qint64 lightsDrawn(const QString& shots, bool listed) {
  if (!listed) return QDir(shots).entryList({"*-light.png"}, QDir::Files).size();
  QFile file(QDir(shots).filePath("drawn.txt"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  return file.readAll().count("-light.png ");
}

/// The image checks over a run's "drawn.txt": each light image against `imageFault`, its dark
/// one found by name. Lists every fault; returns how many surfaces are not drawn right, and sets
/// `lights` to the light images listed and `unread` to the lines not read.
int drawnFaults(const QString& path, bool lightOnly, qsizetype& lights, int& unread) {
  const QList<Drawn> list = readDrawn(path, unread);
  QHash<QString, Drawn> byFile;
  for (const Drawn& drawn : list) byFile.insert(drawn.file, drawn);
  int failures = 0;
  lights = 0;
  for (const Drawn& drawn : list) {
    if (!drawn.file.endsWith(QLatin1String("-light.png"))) continue;
    ++lights;
    const QString state = drawn.file.chopped(int(std::strlen("-light.png")));
    const auto dark = byFile.constFind(state + "-dark.png");
    const bool hasDark = dark != byFile.constEnd();
    const QString fault = imageFault(lightOnly, hasDark, drawn.blank, hasDark && dark->blank,
                                     hasDark && dark->digest == drawn.digest);
    if (!fault.isEmpty()) {
      std::fprintf(stderr, "%s %s\n", qPrintable(state), qPrintable(fault));
      ++failures;
    }
  }
  return failures;
}

/// The self-checks' files and the trade export: each there and not empty, and no "FAIL" line
/// but the allowed ones.
int checkFaults(const QDir& folder, const QStringList& allowed) {
  int faults = 0;
  for (const char* name : {"undo.txt", "widths.txt", "round3.txt", "moments.txt", "menus.txt", "trades.csv"}) {
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "the run wrote no %s\n", name);
      ++faults;
      continue;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty()) {
      std::fprintf(stderr, "%s is empty\n", name);
      ++faults;
    }
    for (const QString& line : text.split(u'\n')) {
      if (!line.contains(QLatin1String("FAIL"))) continue;
      const bool known =
          std::any_of(allowed.begin(), allowed.end(), [&line](const QString& start) { return line.startsWith(start); });
      if (known) continue;
      std::fprintf(stderr, "%s: %s\n", name, qPrintable(line));
      ++faults;
    }
  }
  return faults;
}

/// What a run left below the home folder of a trader's own profile: any file at all.
QStringList profileWrites(const QString& home) {
  QStringList written;
  QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (files.hasNext()) written << files.next();
  return written;
}

/// The environment of a run in the temporary profile below `root`: XDG folders of its own, no
/// display and no session bus.
QProcessEnvironment isolated(const QDir& root) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"cache", "data", "config"}) root.mkpath(QString::fromLatin1(name));
  environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
  environment.insert("XDG_DATA_HOME", root.filePath("data"));
  environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // No session bus: the run never reads or writes the keyring of whoever runs the tests.
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  return environment;
}

/// The time a run may take: `seconds` to start and review the sample, and `perSurface` more for
/// each surface it has drawn so far, so that an entry's limit follows what it draws and a run
/// that stops drawing is still found hung.
struct RunLimit {
  int seconds = 0;
  int perSurface = 0;
};

/// Runs the program to its end; a failure's text, or empty when it ended by itself with 0.
QString runToEnd(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                 RunLimit limit, const QString& shots) {
  const bool listed = arguments.contains(QStringLiteral("--no-png"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(30'000)) return "the program did not start: " + process.errorString();
  QElapsedTimer clock;
  clock.start();
  qint64 allowed = qint64(limit.seconds) * 1000;
  while (!process.waitForFinished(500)) {
    if (process.state() == QProcess::NotRunning) break;
    const qint64 drawn = lightsDrawn(shots, listed);
    allowed = (qint64(limit.seconds) + drawn * limit.perSurface) * 1000;
    if (clock.elapsed() > allowed) {
      process.kill();
      process.waitForFinished(5'000);
      return QString("the run did not end by itself within %1 s (%2 s and %3 s for each of the %4 surfaces it drew)")
          .arg(allowed / 1000)
          .arg(limit.seconds)
          .arg(limit.perSurface)
          .arg(drawn);
    }
  }
  if (process.exitStatus() != QProcess::NormalExit) return "the program crashed";
  if (process.exitCode() != 0) return QString("the program ended with status %1").arg(process.exitCode());
  return {};
}

/// The surface names a run's "unsteady.txt" lists.
QSet<QString> unsteadyNames(const QDir& folder) {
  QFile file(folder.filePath("unsteady.txt"));
  QSet<QString> names;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return names;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) names.insert(line);
  return names;
}

/// The surface an image file belongs to: its name without the look's suffix.
QString surfaceOf(const QString& file) {
  for (const char* suffix : {"-light-hc.png", "-dark-hc.png", "-light.png", "-dark.png"}) {
    if (file.endsWith(QLatin1String(suffix))) return file.chopped(int(std::strlen(suffix)));
  }
  return file;
}

/// Two runs of the same surfaces an hour and a bit apart on the model's clock: every image of
/// a surface not marked unsteady must come out byte for byte the same.
int steadyCheck(const QString& program, RunLimit limit, const QStringList& options) {
  QTemporaryDir home;
  if (!home.isValid()) return fail("no temporary folder: " + home.errorString());
  const QDir root(home.path());
  // Both runs on the same calendar day, so that only the time of day differs between them: the
  // harness draws at an afternoon instant of its own, or, told to take the wall clock, at the
  // time of day now.
  const bool wall = options.contains(QStringLiteral("--wall-clock"));
  const int offset = wall && QTime::currentTime().hour() < 12 ? 3'700 : -3'700;
  QStringList folders;
  for (const QString& run : {QStringLiteral("first"), QStringLiteral("second")}) {
    root.mkpath(run);
    const QDir profile(root.filePath(run));
    const QString shots = profile.filePath("shots");
    QStringList arguments{"--render-surfaces", shots, "--sample"};
    arguments += options;
    if (run == "second") arguments += {"--clock-offset", QString::number(offset)};
    if (const QString why = runToEnd(program, arguments, isolated(profile), limit, shots); !why.isEmpty())
      return fail(run + " run: " + why);
    folders << shots;
  }
  const QDir first(folders[0]), second(folders[1]);
  const QSet<QString> marked = unsteadyNames(first) + unsteadyNames(second);
  const QStringList images = first.entryList({"*.png"}, QDir::Files, QDir::Name);
  if (images.isEmpty()) return fail("no surface was drawn in " + folders[0]);
  QSet<QString> faulty, changed;
  for (const QString& image : images + second.entryList({"*.png"}, QDir::Files, QDir::Name)) {
    const QString surface = surfaceOf(image);
    QFile a(first.filePath(image)), b(second.filePath(image));
    const bool same = a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    if (same) continue;
    changed.insert(surface);
    if (!marked.contains(surface)) faulty.insert(surface);
  }
  QStringList faults(faulty.begin(), faulty.end());
  faults.sort();
  for (const QString& surface : faults) std::fprintf(stderr, "%s differs between the runs but is not marked unsteady\n", qPrintable(surface));
  if (!faults.isEmpty()) return fail(QString("%1 surfaces changed between two runs unmarked").arg(faults.size()));
  std::printf("%lld images the same in both runs but for %lld marked surfaces that changed (%lld marked).\n",
              static_cast<long long>(images.size()), static_cast<long long>(changed.size()),
              static_cast<long long>(marked.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  // The gate's rule alone, over a report the caller gives: its own test.
  if (arguments.size() == 3 && arguments[1] == "--elision") return elisionFaults(arguments[2]) > 0 ? 1 : 0;
  // The figures check alone, over a report the caller gives: its own test.
  if (arguments.size() == 3 && arguments[1] == "--figures") return figureFaults(arguments[2]) > 0 ? 1 : 0;
  // The image checks alone, over a list the caller gives: their own test.
  if ((arguments.size() == 3 || arguments.size() == 4) && arguments[1] == "--drawn") {
    const bool lightOnly = arguments.size() == 4 && arguments[3] == "--light-only";
    if (arguments.size() == 4 && !lightOnly) return fail("usage: check_render --drawn REPORT [--light-only]");
    qsizetype lights = 0;
    int unread = 0;
    const int failures = drawnFaults(arguments[2], lightOnly, lights, unread);
    std::printf("%d of %lld surfaces are not drawn right; lines not read: %d\n", failures,
                static_cast<long long>(lights), unread);
    return failures + unread > 0 ? 1 : 0;
  }
  bool secondsRead = false;
  const int seconds = arguments.size() >= 3 ? arguments[2].toInt(&secondsRead) : 0;
  if (!secondsRead || seconds <= 0) {
    return fail(
        "usage: check_render PROGRAM SECONDS [--per-surface S] [--or-none] [--expect NAME]... [HARNESS OPTIONS...]");
  }
  QStringList extra = arguments.mid(3);
  RunLimit limit{seconds, 0};
  if (extra.size() >= 2 && extra.front() == "--per-surface") {
    bool read = false;
    limit.perSurface = extra[1].toInt(&read);
    if (!read || limit.perSurface < 0) return fail("--per-surface needs a whole number of seconds");
    extra.remove(0, 2);
  }
  if (!extra.isEmpty() && extra.front() == "--steady") return steadyCheck(arguments[1], limit, extra.mid(1));
  bool mayDrawNothing = false;
  bool checks = false;
  bool ownProfile = false;
  QStringList expected;
  QStringList pictures;
  QStringList allowed;
  QStringList knownElided;
  while (!extra.isEmpty()) {
    if (extra.front() == "--or-none") {
      mayDrawNothing = true;
      extra.removeFirst();
    } else if (extra.front() == "--checks") {
      checks = true;
      extra.removeFirst();
    } else if (extra.front() == "--own-profile") {
      ownProfile = true;
      extra.removeFirst();
    } else if (extra.front() == "--allow-fail" && extra.size() >= 2) {
      allowed << extra[1];
      extra.remove(0, 2);
    } else if (extra.front() == "--allow-elided" && extra.size() >= 2) {
      knownElided << extra[1];
      extra.remove(0, 2);
    } else if (extra.front() == "--expect" && extra.size() >= 2) {
      expected << extra[1];
      extra.remove(0, 2);
    } else if (extra.front() == "--picture" && extra.size() >= 2 && extra[1].contains(u'=')) {
      pictures << extra[1];
      extra.remove(0, 2);
    } else {
      break;
    }
  }

  QTemporaryDir home;
  if (!home.isValid()) return fail("no temporary folder: " + home.errorString());
  const QDir root(home.path());
  const QString shots = root.filePath("shots");

  QProcessEnvironment environment = isolated(root);
  const QString ownHome = root.filePath("home");
  if (ownProfile) {
    // A trader's start: the profile lives below HOME, and the harness must make its own.
    root.mkpath("home");
    root.mkpath("tmp");
    environment.insert("HOME", ownHome);
    environment.insert("TMPDIR", root.filePath("tmp"));
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) environment.remove(name);
  }

  QElapsedTimer clock;
  clock.start();
  if (const QString why =
          runToEnd(arguments[1], QStringList{"--render-surfaces", shots, "--sample"} + extra, environment, limit, shots);
      !why.isEmpty())
    return fail(why);
  const double took = static_cast<double>(clock.elapsed()) / 1000;

  const QDir folder(shots);
  if (ownProfile) {
    const QStringList written = profileWrites(ownHome);
    for (const QString& file : written) std::fprintf(stderr, "written to the own profile: %s\n", qPrintable(file));
    if (!written.isEmpty()) return fail(QString("%1 files written below the home folder").arg(written.size()));
    if (!QDir(root.filePath("tmp")).entryList({"quarvenix-render-*"}, QDir::AllEntries | QDir::Hidden).isEmpty())
      return fail("the run's temporary profile was left behind");
  }
  if (checks) {
    if (const int faults = checkFaults(folder, allowed); faults > 0)
      return fail(QString("%1 faults in the self-checks' files").arg(faults));
  }
  // A run in the light appearance alone (a layout gate at another text size: the looks share
  // every size and text) has no dark image to compare.
  const bool lightOnly = extra.contains("--light-only");
  const bool listed = extra.contains("--no-png");
  if (listed && !folder.entryList({"*.png"}, QDir::Files).isEmpty()) return fail("a run without PNG files wrote some");
  QStringList lights;
  if (listed) {
    int unread = 0;
    for (const Drawn& drawn : readDrawn(folder.filePath("drawn.txt"), unread))
      if (drawn.file.endsWith(QLatin1String("-light.png"))) lights << drawn.file;
  } else {
    lights = folder.entryList({"*-light.png"}, QDir::Files, QDir::Name);
  }
  if (lights.isEmpty()) {
    if (mayDrawNothing) {
      std::printf("Nothing was left to draw; the run took %.1f s.\n", took);
      return 0;
    }
    return fail("no surface was drawn in " + shots);
  }
  for (const QString& name : expected) {
    if (!lights.contains(name + "-light.png")) return fail(name + " was not drawn");
  }
  int failures = 0;
  if (listed) {
    qsizetype listedLights = 0;
    int unread = 0;
    failures = drawnFaults(folder.filePath("drawn.txt"), lightOnly, listedLights, unread) + unread;
  } else {
    for (const QString& light : lights) {
      const QString state = light.chopped(int(std::strlen("-light.png")));
      const QImage lightImage(folder.filePath(light));
      const QImage darkImage(folder.filePath(state + "-dark.png"));
      const bool hasDark = !darkImage.isNull();
      const bool lightBlank = qx::app::imagecheck::blank(lightImage);
      const QString fault = imageFault(lightOnly, hasDark, lightBlank, hasDark && qx::app::imagecheck::blank(darkImage),
                                       hasDark && !lightBlank && lightImage == darkImage);
      if (!fault.isEmpty()) {
        std::fprintf(stderr, "%s %s\n", qPrintable(state), qPrintable(fault));
        ++failures;
      }
    }
  }
  if (failures > 0) return fail(QString("%1 of %2 surfaces are not drawn right").arg(failures).arg(lights.size()));
  // The committed pictures against the surfaces drawn again to PNG files, in a start of their
  // own (a few seconds): a run without files draws the same window, but what its list records
  // is not what a file keeps.
  for (const QString& picture : pictures) {
    const QString image = picture.section(u'=', 0, 0);
    const QString committed = picture.section(u'=', 1);
    const QString surface = image.chopped(int(std::strlen("-light.png")));
    // In folders of its own: the first run changed settings and notes as a trader would.
    const QDir fresh(root.filePath("picture"));
    const QString again = fresh.filePath("shots");
    if (const QString why = runToEnd(arguments[1], {"--render-surfaces", again, "--sample", "--render-only", surface,
                                                    "--light-only"},
                                     isolated(fresh), limit, again);
        !why.isEmpty())
      return fail(why);
    const QImage drawn(QDir(again).filePath(image));
    if (drawn.isNull()) return fail(image + " was not drawn, so " + committed + " cannot be compared");
    const QImage kept(committed);
    if (kept.isNull()) return fail(committed + " is missing or is no image");
    if (qx::app::imagecheck::digest(kept) != qx::app::imagecheck::digest(drawn))
      return fail(committed + " is not " + image + " as the harness draws it now: draw it again and commit it "
                  "(docs/TESTING.md says how)");
    std::printf("%s is %s as the harness draws it.\n", qPrintable(committed), qPrintable(image));
  }
  const int hidden = elisionFaults(folder.filePath("elided.txt"), knownElided);
  const int layout = layoutFaults(folder);
  const int figures = figureFaults(folder.filePath("figures.txt"));
  if (hidden > 0) return fail(QString("%1 names or figures hidden behind an ellipsis").arg(hidden));
  if (layout != 0) return 1;
  if (figures > 0) return fail(QString("%1 figures drawn with two values across the surfaces").arg(figures));
  std::printf("%lld surfaces drawn in %s; the run took %.1f s.\n", static_cast<long long>(lights.size()),
              lightOnly ? "light" : "light and dark", took);
  return 0;
}
