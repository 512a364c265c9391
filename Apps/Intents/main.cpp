// quarvenix-intents: runs one intent of the desktop and prints its answer (see Intents.h).
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Foundation/AtomicFile.h"
#include "Foundation/CrashGuard.h"
#include "Foundation/Date.h"
#include "Platform/HeapSetup.h"
#include "Intents.h"
#include "Shortcuts.h"

// The build names the version; compiled on its own, the program names none.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

int main(int argc, char** argv) {
  // Before any key is read: no crash file holds what the program knows.
  qx::CrashGuard::install("quarvenix-intents", QX_VERSION);
  // Before any thread: an intent may run a whole review.
  qx::setUpHeap();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The build writes the launcher's entry beside the program, naming the program where it is;
  // an install names the program where it goes.
  if ((arguments.size() == 2 || arguments.size() == 3) && arguments[0] == "--write-desktop-entry") {
    try {
      const std::filesystem::path program =
          arguments.size() == 3 ? std::filesystem::path(arguments[2]) : std::filesystem::read_symlink("/proc/self/exe");
      qx::AtomicFile::write(arguments[1], qx::intents::desktopEntry(program), 0644);
    } catch (const std::exception& error) {
      std::cerr << error.what() << "\n";
      return 1;
    }
    return 0;
  }
  // Only someone at a terminal can be asked for a missing text.
  return qx::intents::run(arguments, std::cout, std::cerr, qx::intents::groupFolder(), qx::nowDate(),
                          qx::intents::applicationRuns(), isatty(STDIN_FILENO) ? &std::cin : nullptr);
}
