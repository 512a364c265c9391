// quarvenix-cli: makes a trading vault for this computer's vault keys, owned by the trader's
// own wallet (see VaultCli.h and docs/man/quarvenix-cli.1).
#include <iostream>
#include <string>
#include <vector>

#include "VaultCli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments == std::vector<std::string>{"--version"}) {
    std::cout << "quarvenix-cli " << QX_VERSION << "\n";
    return qx::cli::done;
  }
  const qx::cli::Parsed parsed = qx::cli::parse(arguments);
  if (parsed.help) {
    std::cout << qx::cli::helpText();
    return qx::cli::done;
  }
  if (!parsed.create) {
    std::cerr << "quarvenix-cli: " << parsed.problem << "\nRun quarvenix-cli --help for the options.\n";
    return qx::cli::usage;
  }
  return qx::cli::create(*parsed.create, std::cout, std::cerr);
}
