// quarvenix-icons: writes the program's icon as the desktop's hicolor pictures and their
// scalable form, for the install: FOLDER/hicolor/<n>x<n>/apps/NAME.png at each size and
// FOLDER/hicolor/scalable/apps/NAME.svg.
#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>

#include "Theme/AppIcon.h"

// Draws one PNG for each entry of AppIcon::sizes, then writes the SVG text. The first failure ends
// the run with status 1 and leaves the files already written in place; a wrong argument count
// gives 2.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quarvenix-icons FOLDER NAME\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/hicolor");
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (const int size : qx::app::AppIcon::sizes) {
    // Both %1 marks take the one argument: a size of 48 gives "/48x48/apps".
    const QString apps = folder + QStringLiteral("/%1x%1/apps").arg(size);
    // mkpath comes first because save does not create folders; it also succeeds when the folder
    // already exists.
    if (!QDir().mkpath(apps) || !qx::app::AppIcon::image(size).save(apps + '/' + name + QStringLiteral(".png"))) {
      std::fprintf(stderr, "quarvenix-icons: cannot write the %dx%d picture in %s\n", size, size, qPrintable(apps));
      return 1;
    }
  }
  const QString scalable = folder + QStringLiteral("/scalable/apps");
  QFile svg(scalable + '/' + name + QStringLiteral(".svg"));
  const std::string text = qx::app::AppIcon::svg();
  // The folder must exist before open can create the file. A write that returns fewer bytes than
  // the text holds, or -1, counts as a failure.
  if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      svg.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    std::fprintf(stderr, "quarvenix-icons: cannot write the scalable picture in %s\n", qPrintable(scalable));
    return 1;
  }
  return 0;
}
