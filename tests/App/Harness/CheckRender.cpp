// The render harness's end-to-end check: runs the test build's program with
// "--render-surfaces DIR --sample" in temporary XDG folders without a display, and checks that
// it ended by itself in time and drew each surface it chose in light and dark, each a real
// image (not one colour) and the two appearances different, and that its layout report lists no
// cut text and no overlapping widgets.
//
//   check_render PROGRAM SECONDS [--or-none] [--expect NAME]... [--checks [--allow-fail TEXT]...]
//                [--own-profile] [HARNESS OPTIONS...]
//
// "--expect NAME" names a surface the run must draw. A run drawing nothing fails unless
// "--or-none" is given (the run of whatever the other runs' prefixes leave, which may one day
// be nothing). "--checks": the run must leave the self-checks' files and "trades.csv", none of
// them empty, and no line saying "FAIL" but those beginning with an "--allow-fail" text (a
// fault found and not mended yet, listed where the entry is made). "--own-profile": the run
// starts as a trader would start it, with a home folder and no XDG folders set; it must keep
// away from that profile, writing nothing below the home folder. The harness options that
// follow (a zoom, "--render-only", "--render-except") go to the program as they are.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "App/Harness/ImageCheck.h"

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  bool secondsRead = false;
  const int seconds = arguments.size() >= 3 ? arguments[2].toInt(&secondsRead) : 0;
  if (!secondsRead || seconds <= 0) {
    return fail("usage: check_render PROGRAM SECONDS [--or-none] [--expect NAME]... [HARNESS OPTIONS...]");
  }
  QStringList extra = arguments.mid(3);
  bool mayDrawNothing = false;
  bool checks = false;
  bool ownProfile = false;
  QStringList expected;
  QStringList allowed;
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
    } else if (extra.front() == "--expect" && extra.size() >= 2) {
      expected << extra[1];
      extra.remove(0, 2);
    } else {
      break;
    }
  }

  QTemporaryDir home;
  if (!home.isValid()) return fail("no temporary folder: " + home.errorString());
  const QDir root(home.path());
  for (const char* name : {"cache", "data", "config"}) root.mkpath(QString::fromLatin1(name));
  const QString shots = root.filePath("shots");

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString ownHome = root.filePath("home");
  if (ownProfile) {
    // A trader's start: the profile lives below HOME, and the harness must make its own.
    root.mkpath("home");
    root.mkpath("tmp");
    environment.insert("HOME", ownHome);
    environment.insert("TMPDIR", root.filePath("tmp"));
    for (const char* name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) environment.remove(name);
  } else {
    environment.insert("XDG_CACHE_HOME", root.filePath("cache"));
    environment.insert("XDG_DATA_HOME", root.filePath("data"));
    environment.insert("XDG_CONFIG_HOME", root.filePath("config"));
  }
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // No session bus: the run never reads or writes the keyring of whoever runs the tests.
  environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");

  QProcess program;
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  QElapsedTimer clock;
  clock.start();
  program.start(arguments[1], QStringList{"--render-surfaces", shots, "--sample"} + extra);
  if (!program.waitForStarted(30'000)) return fail("the program did not start: " + program.errorString());
  if (!program.waitForFinished(seconds * 1000)) {
    program.kill();
    program.waitForFinished(5'000);
    return fail(QString("the run did not end by itself within %1 s").arg(seconds));
  }
  const double took = static_cast<double>(clock.elapsed()) / 1000;
  if (program.exitStatus() != QProcess::NormalExit) return fail("the program crashed");
  if (program.exitCode() != 0) return fail(QString("the program ended with status %1").arg(program.exitCode()));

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
  const QStringList lights = folder.entryList({"*-light.png"}, QDir::Files, QDir::Name);
  if (lights.isEmpty()) {
    if (mayDrawNothing) {
      std::printf("Nothing was left to draw; the run took %.1f s.\n", took);
      return 0;
    }
    return fail("no surface was drawn in " + shots);
  }
  for (const QString& name : expected) {
    if (!folder.exists(name + "-light.png")) return fail(name + " was not drawn");
  }
  int failures = 0;
  for (const QString& light : lights) {
    const QString state = light.chopped(int(std::strlen("-light.png")));
    const QImage lightImage(folder.filePath(light));
    const QImage darkImage(folder.filePath(state + "-dark.png"));
    QString fault;
    if (darkImage.isNull()) {
      fault = "has no dark image";
    } else if (qx::app::imagecheck::blank(lightImage)) {
      fault = "is blank in light";
    } else if (qx::app::imagecheck::blank(darkImage)) {
      fault = "is blank in dark";
    } else if (lightImage == darkImage) {
      fault = "looks the same in light and dark";
    }
    if (!fault.isEmpty()) {
      std::fprintf(stderr, "%s %s\n", qPrintable(state), qPrintable(fault));
      ++failures;
    }
  }
  if (failures > 0) return fail(QString("%1 of %2 surfaces are not drawn right").arg(failures).arg(lights.size()));
  if (layoutFaults(folder) != 0) return 1;
  std::printf("%lld surfaces drawn in light and dark; the run took %.1f s.\n", static_cast<long long>(lights.size()),
              took);
  return 0;
}
