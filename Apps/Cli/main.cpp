// quarvenix-cli: makes a trading vault for this computer's vault keys, owned by the trader's
// own wallet, and deploys the Solana vault program (see VaultCli.h, VaultDeploy.h and
// docs/man/quarvenix-cli.1).
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "Foundation/CrashGuard.h"
#include "VaultCli.h"
#include "VaultDeploy.h"

// The build names the version; compiled on its own, the program names none.
#ifndef QX_VERSION
#define QX_VERSION ""
#endif

int main(int argc, char** argv) {
  // Before the owner's key is read: no crash file holds it.
  qx::CrashGuard::install("quarvenix-cli", QX_VERSION);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments == std::vector<std::string>{"--version"}) {
    std::cout << "quarvenix-cli " << QX_VERSION << "\n";
    return qx::cli::done;
  }
  if (qx::cli::asksDeploy(arguments) && std::find(arguments.begin(), arguments.end(), "--help") == arguments.end()) {
    const qx::cli::ParsedDeploy deploy = qx::cli::parseDeploy(arguments);
    if (!deploy.deploy) {
      std::cerr << "quarvenix-cli: " << deploy.problem << "\nRun quarvenix-cli --help for the options.\n";
      return qx::cli::usage;
    }
    return qx::cli::withNodeRedacted(deploy.deploy->rpc, std::cout, std::cerr, [&](std::ostream& out, std::ostream& err) {
      return qx::cli::deploySolana(*deploy.deploy, out, err);
    });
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
