// quarvenix-intents: runs one intent of the desktop and prints its answer (see Intents.h).
#include <iostream>
#include <string>
#include <vector>

#include "Foundation/Date.h"
#include "Intents.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return qx::intents::run(arguments, std::cout, std::cerr, qx::intents::groupFolder(), qx::nowDate(),
                          qx::intents::applicationRuns());
}
