/*
 * Runs the node as a child process held by a background thread and talks to it over HTTP. The
 * constructor launches the child and polls a port file until the port is written there, which
 * gives the URL used by rpc. The account, clock and transaction helpers go through rpc and unpack
 * its JSON replies. Destruction stops the child before its temporary folder is removed.
 */
#include "VaultSolanaChain/SolanaNode.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Foundation/Base64.h"
#include "Foundation/ChildProcess.h"
#include "Vault/AccountReader.h"
#include "Vault/FirewallRPC.h"

namespace qx::test {
namespace {

std::filesystem::path programOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    auto candidate = std::filesystem::path(folder) / program;
    // An empty entry, as between the colons of "/bin::/usr/bin", is skipped rather than taken as
    // the current folder.
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("solana node: " + program + " is not installed (scripts/setup installs it)");
}

}  // namespace

std::filesystem::path SolanaNode::sourceRoot() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  return source ? std::filesystem::path(source) : std::filesystem::current_path();
}

SolanaNode::SolanaNode(const std::vector<Program>& programs) {
  const auto node = programOnPath("node");
  const auto tools = sourceRoot() / "tools" / "chain";
  if (!std::filesystem::exists(tools / "node_modules" / "litesvm"))
    throw std::runtime_error("solana node: tools/chain is not installed (scripts/setup installs it)");
  folder_ = std::filesystem::temp_directory_path() / ("qx-solana-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder_);
  const auto portFile = folder_ / "port";
  // The wait below takes the first non-empty line it finds, and the folder is named by process id
  // alone, so a port file left by an earlier node would give the URL of one that is gone.
  std::filesystem::remove(portFile);

  ChildProcess::Launch launch;
  launch.program = node;
  launch.arguments = {(tools / "solana-node.mjs").string(), "--port-file", portFile.string()};
  for (const Program& program : programs) {
    if (!std::filesystem::exists(program.file))
      throw std::runtime_error("solana node: no program at " + program.file.string());
    launch.arguments.push_back("--program");
    launch.arguments.push_back(program.id.description() + "=" + program.file.string());
  }
  launch.workingFolder = tools;
  launch.readError = false;
  launch.outputLimit = 1 << 16;
  launch.timeLimit = std::chrono::minutes(10);
  // The thread holds its own copy of the launch, mutable so that it can take the jthread's stop
  // token, through which request_stop reaches the child. What run returns is dropped, so a child
  // that exits early shows only as the deadline below.
  process_ = std::jthread([launch](std::stop_token stop) mutable {
    launch.stop = std::move(stop);
    ChildProcess::run(launch);
  });

  session_ = HttpClient::make();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    std::ifstream in(portFile);
    std::string port;
    if (in && std::getline(in, port) && !port.empty()) {
      url_ = "http://127.0.0.1:" + port;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("solana node: it did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

SolanaNode::~SolanaNode() {
  process_.request_stop();
  // Joined before the folder goes, so that the child is not still using it; the error_code
  // overload keeps a failed removal from throwing out of the destructor.
  if (process_.joinable()) process_.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

nlohmann::json SolanaNode::rpc(std::string_view method, const nlohmann::json& params) const {
  return FirewallRPC{url_, session_}.call(method, params, 20);
}

void SolanaNode::airdrop(const SolanaKey& to, std::uint64_t lamports) const {
  rpc("qx_airdrop", {to.description(), lamports});
}

void SolanaNode::setAccount(const SolanaKey& key, std::uint64_t lamports, const std::vector<std::uint8_t>& data,
                            const SolanaKey& owner) const {
  rpc("qx_setAccount",
      {key.description(), {{"lamports", lamports}, {"data", base64Encode(data)}, {"owner", owner.description()}}});
}

std::int64_t SolanaNode::advance(std::int64_t seconds) const { return rpc("qx_advanceClock", {seconds}).get<std::int64_t>(); }

std::int64_t SolanaNode::now() const {
  const auto reply = rpc("getAccountInfo", {"SysvarC1ock11111111111111111111111111111111", {{"encoding", "base64"}}});
  const auto data = base64Decode(reply.at("value").at("data").at(0).get<std::string>());
  // A Clock sysvar is five 8-byte fields, 40 bytes, with the Unix time last, hence the offset 32
  // below.
  if (!data || data->size() < 40) throw std::runtime_error("solana node: no clock");
  return static_cast<std::int64_t>(littleEndianUInt64(std::span(*data).subspan(32, 8)));
}

void SolanaNode::startNextDay() const {
  constexpr std::int64_t day = 86400;
  // At 86000 seconds into the day this advances 400 + 60 = 460 seconds; exactly at midnight the
  // remainder is 0 and it moves a whole day and a minute.
  advance(day - now() % day + 60);
}

std::uint64_t SolanaNode::rent(std::uint64_t size) const {
  return rpc("getMinimumBalanceForRentExemption", {size}).get<std::uint64_t>();
}

std::uint64_t SolanaNode::lamports(const SolanaKey& key) const {
  return rpc("getBalance", {key.description()}).at("value").get<std::uint64_t>();
}

std::uint64_t SolanaNode::unitsOf(const std::string& signature, const SolanaKey& program) const {
  const auto reply = rpc("getTransaction", {signature});
  const std::string prefix = "Program " + program.description() + " consumed ";
  for (const auto& line : reply.at("meta").at("logMessages")) {
    const auto& text = line.get_ref<const std::string&>();
    if (text.rfind(prefix, 0) != 0) continue;
    std::uint64_t units = 0;
    // In a log line ending "consumed 1234 of 200000 compute units", from_chars stops at the space
    // after 1234. The first matching line wins, so a program that ran several times is reported
    // for that line alone.
    std::from_chars(text.data() + prefix.size(), text.data() + text.size(), units);
    return units;
  }
  throw std::runtime_error("solana node: " + program.description() + " ran in no instruction of " + signature);
}

std::vector<std::string> SolanaNode::landed() const { return rpc("qx_landed").get<std::vector<std::string>>(); }

}  // namespace qx::test
