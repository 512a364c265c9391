// What the self-checks share: how their files are written, and how the window keeps up with
// their steps.
#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <exception>

#include "Foundation/AtomicFile.h"
#include "Harness/SelfChecks.h"

namespace qx::app {

void writeCheckLines(const std::filesystem::path& file, const std::vector<std::string>& lines, bool finalFeed) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  if (finalFeed) text += '\n';
  try {
    AtomicFile::write(file, text, 0644);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s was not written: %s\n", file.filename().string().c_str(), error.what());
  }
}

void settleWindow() {
  // The window's views rebuild on every change a step makes, queueing layout requests and
  // deletions while the check keeps away from the event loop; each widget destroyed with a
  // request still queued searches the whole queue, so a long check would slow down with
  // every step. Both are handled here, and neither runs any of the model's queued work.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Handed out, the requests stay in the queue until one delivery of everything queued: the
  // program's pass makes it here, as it does after each surface.
  dropUnrunWork();
}

}  // namespace qx::app
