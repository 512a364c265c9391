// libFuzzer target: what quarvenix-cli reads from outside before it asks any node: its command
// line (cli::parse, and cli::parseDeploy for the deploy step), the owner's key file, as an EVM key and as a Solana key pair
// (readOwnerKey, readSolanaOwnerKey), and the --markets file of a local chain
// (readMarketsFile). The first byte picks the decoder; the rest is the command line's words,
// split at NUL bytes, or the file's bytes. A command line either reads into options that keep
// the rules it checks or says what does not read; a key file either reads into a key
// that is the file's or is refused with the tool's own error; a markets file either gives four
// addresses in the form the vault takes or is refused with its own error.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "MarketsFile.h"
#include "OwnerKeyFile.h"
#include "VaultCli.h"
#include "VaultDeploy.h"

namespace {

using namespace qx;

std::vector<std::string> words(std::string_view rest) {
  std::vector<std::string> out;
  for (;;) {
    const auto cut = rest.find('\0');
    out.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    rest.remove_prefix(cut + 1);
  }
}

/// "0x" and 40 lower-case hexadecimal digits.
bool address(const std::string& text) {
  const auto lowerHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return text.size() == 42 && text.starts_with("0x") && std::all_of(text.begin() + 2, text.end(), lowerHex);
}

void commandLine(std::string_view rest) {
  std::vector<std::string> arguments = words(rest);
  // Now and then a command the tool documents, with the input's words after it.
  if (!rest.empty() && rest.front() == 'F') {
    arguments.front().erase(0, 1);
    arguments.insert(arguments.begin(), {"--firewall", "create", rest.size() % 2 == 0 ? "evm" : "solana"});
  } else if (!rest.empty() && rest.front() == 'D') {
    arguments.front().erase(0, 1);
    arguments.insert(arguments.begin(), {"--firewall", "deploy", "solana"});
  }
  // As the program reads it: the deploy step, unless help is asked, else the vault's making.
  if (cli::asksDeploy(arguments) && std::find(arguments.begin(), arguments.end(), "--help") == arguments.end()) {
    const cli::ParsedDeploy deploy = cli::parseDeploy(arguments);
    if (deploy.deploy.has_value() == !deploy.problem.empty()) std::abort();  // one or the other
    if (deploy.deploy && (deploy.deploy->cluster && *deploy.deploy->cluster != "devnet" && *deploy.deploy->cluster != "local"))
      std::abort();
    return;
  }
  const cli::Parsed parsed = cli::parse(arguments);
  if (parsed.help) {
    if (parsed.create || !parsed.problem.empty()) std::abort();
    return;
  }
  if (!parsed.create) {
    if (parsed.problem.empty()) std::abort();  // a command line that does not read says why
    return;
  }
  if (!parsed.problem.empty()) std::abort();
  const cli::CreateOptions& options = *parsed.create;
  // What the tool goes on with: a family it makes, the three required values, amounts in range.
  if (options.family != "evm" && options.family != "solana") std::abort();
  for (const char* required : {"--rpc", "--owner-key", "--price"})
    if (std::find(arguments.begin(), arguments.end(), required) == arguments.end()) std::abort();
  if (!(options.price > 0) || !(options.delayHours >= 0 && options.delayHours <= 720)) std::abort();
  if (!(options.deposit >= 0 && options.deposit <= 1000)) std::abort();
  if (options.keeperGas && !(*options.keeperGas >= 0 && *options.keeperGas <= 10)) std::abort();
  if (options.cosigner.has_value() != options.keeper.has_value()) std::abort();
  if (options.family == "evm") {
    if (!options.chain || options.cluster) std::abort();
    if ((*options.chain == "local") != options.markets.has_value()) std::abort();
  } else if (options.chain || options.markets) {
    std::abort();
  }
  for (const std::string& argument : arguments)
    if (argument.starts_with("<") || argument.ends_with(">")) std::abort();  // a part left to fill in
}

std::filesystem::path privateFile(std::string_view bytes) {
  const auto folder = fuzz::freshFolder("cli");
  const auto file = folder / "owner.key";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return file;
}

void ownerKey(std::string_view bytes, bool solana) {
  const auto file = privateFile(bytes);
  try {
    if (solana) {
      const auto signer = cli::readSolanaOwnerKey(file);
      if (!signer) std::abort();
    } else {
      const FirewallKeys::EVMKeeper key = cli::readOwnerKey(file);
      // The key is the file's: 64 hexadecimal digits, a leading 0x and white space aside.
      std::string text(bytes);
      const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
      while (!text.empty() && blank(text.back())) text.pop_back();
      text.erase(0, std::find_if_not(text.begin(), text.end(), blank) - text.begin());
      if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
      if (text.size() != 64 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
          }))
        std::abort();
      (void)key.address();
    }
  } catch (const cli::OwnerKeyError& error) {
    const std::string said = error.what();
    if (said.find(file.string()) == std::string::npos) std::abort();  // the sentence names the file
  }
}

void markets(std::string_view bytes) {
  const auto folder = fuzz::freshFolder("cli");
  const auto file = folder / "markets.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  try {
    const FirewallVault::EVMChain chain = cli::readMarketsFile(file.string());
    for (const std::string* one : {&chain.weth, &chain.v2Factory, &chain.v3Factory, &chain.quoter})
      if (!address(*one)) std::abort();
  } catch (const cli::MarketsFileError& error) {
    if (std::string(error.what()).find(file.string()) == std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: commandLine(rest); break;
    case 1: ownerKey(rest, false); break;
    case 2: ownerKey(rest, true); break;
    default: markets(rest); break;
  }
  return 0;
}
