/*
 * Runs a Hardhat node as a child process on a loopback port and gives tests a thin layer over its
 * JSON-RPC. The constructor launches the node on a background thread, polls until it answers, then
 * loads the funded accounts; the destructor stops the node before deleting its folder. Deploying,
 * sending and calling go through a client built afresh for each use, while sendUnmined signs and
 * posts a raw transaction itself. The free functions at the end assemble calldata from 32-byte
 * words and take replies apart.
 */
#include "VaultChain/LocalChain.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Foundation/ChildProcess.h"
#include "Foundation/Hex.h"
#include "Foundation/Http.h"
#include "Sources/CallData.h"
#include "VaultEVM/EIP1559.h"
#include "VaultEVM/FirewallEVM.h"

namespace qx::test {
namespace {

// A port nobody listens on now: the kernel's pick for a socket bound to port 0.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("local chain: no socket");
  // The braces leave sin_port at 0, which is the request for a free port; getsockname then
  // overwrites address with the port chosen, in network byte order.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("local chain: no free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// Searches the PATH folders in order and returns the first match that passes the execute check.
// Without PATH it tries /usr/bin and /bin; empty entries are skipped, not read as the current
// folder.
std::filesystem::path onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    auto candidate = std::filesystem::path(folder) / program;
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("local chain: " + program + " is not installed (scripts/setup installs it)");
}

Bytes hexBytes(std::string_view text) {
  auto bytes = bytesFromHex0x(text);
  // Quotes at most 40 characters, since the text may be a whole contract's bytecode.
  if (!bytes) throw std::runtime_error("local chain: no hex in " + std::string(text.substr(0, 40)));
  return *bytes;
}

}  // namespace

// Without QX_SOURCE_DIR the current folder is taken as the source root, so tests must then be
// started from there.
std::filesystem::path LocalChain::tools() {
  const char* source = std::getenv("QX_SOURCE_DIR");
  auto root = source ? std::filesystem::path(source) : std::filesystem::current_path();
  auto folder = root / "tools" / "chain" / "node_modules";
  if (!std::filesystem::exists(folder / "hardhat"))
    throw std::runtime_error("local chain: tools/chain is not installed (scripts/setup installs it)");
  return folder;
}

LocalChain::LocalChain(std::uint64_t id) : id_(id) {
  const auto node = onPath("node");
  const auto modules = tools();
  // The process id keeps test programs that run at the same time in separate folders.
  folder_ = std::filesystem::temp_directory_path() / ("qx-chain-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder_);
  const auto keys = folder_ / "keys.json";
  const int port = freePort();
  url_ = "http://127.0.0.1:" + std::to_string(port);
  session_ = HttpClient::make();

  // Hardhat keeps its own small files under the XDG folders: the test's, not the user's.
  auto environment = ChildProcess::current();
  environment["QX_CHAIN_KEYS"] = keys.string();
  environment["QX_CHAIN_ID"] = std::to_string(id_);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) environment[name] = folder_.string();
  environment["HARDHAT_DISABLE_TELEMETRY_PROMPT"] = "true";
  ChildProcess::Launch launch;
  launch.program = node;
  launch.arguments = {(modules / "hardhat" / "internal" / "cli" / "cli.js").string(), "node", "--hostname", "127.0.0.1",
                      "--port", std::to_string(port)};
  launch.environment = std::move(environment);
  launch.workingFolder = modules.parent_path();
  launch.readError = false;
  launch.outputLimit = 1 << 16;
  launch.timeLimit = std::chrono::minutes(10);
  // The lambda holds its own copy of launch, because the thread outlives the constructor's local;
  // it is mutable so that the copy can take the thread's stop token. The destructor's request_stop
  // reaches the node through that token.
  process_ = std::jthread([launch](std::stop_token stop) mutable {
    launch.stop = std::move(stop);
    ChildProcess::run(launch);
  });

  // The chain answers once it has written its keys and opened its port.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    try {
      // Failed requests are expected while the node starts, so exceptions count as "not yet" and
      // only the deadline ends the wait. The file test comes first, so no request is made before
      // the keys exist.
      if (std::filesystem::exists(keys) && rpc("eth_chainId").is_string()) break;
    } catch (const std::exception&) {
    }
    // A throw here skips ~LocalChain, but process_ is already constructed, and the jthread's own
    // destructor requests the stop and joins.
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("local chain: no answer on " + url_);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::ifstream in(keys);
  const auto stored = nlohmann::json::parse(in);
  for (const auto& key : stored.at("privateKeys")) {
    auto raw = hexBytes(key.get<std::string>());
    // The span below has a fixed extent of 32, and building it from any other length is undefined
    // behaviour.
    if (raw.size() != 32) throw std::runtime_error("local chain: a key of " + std::to_string(raw.size()) + " bytes");
    accounts_.emplace_back(std::span<const std::uint8_t, 32>(raw.data(), 32));
    privateKeys_.push_back(key.get<std::string>());
  }
}

// The join must come before remove_all, so that the node no longer uses the folder; left to
// process_'s own destructor, it would come after. Removal errors go into an error code because a
// destructor must not throw.
LocalChain::~LocalChain() {
  process_.request_stop();
  if (process_.joinable()) process_.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

VaultNetwork LocalChain::network() const {
  VaultNetwork out;
  out.chain = VaultNetwork::EVM{id_};
  out.rpc = url_;
  return out;
}

nlohmann::json LocalChain::rpc(std::string_view method, const nlohmann::json& params) const {
  return FirewallRPC{url_, session_}.call(method, params, 20);
}

std::uint64_t LocalChain::now() const {
  auto block = rpc("eth_getBlockByNumber", {"latest", false});
  return *FirewallEVMClient::hexQuantity(block.at("timestamp"));
}

// evm_increaseTime only shifts the time of blocks to come. Mining one makes the new time visible
// to contracts' state and to now().
void LocalChain::advance(std::uint64_t seconds) const {
  rpc("evm_increaseTime", {seconds});
  rpc("evm_mine");
}

void LocalChain::startNextDay() const {
  const std::uint64_t at = now();
  // From a block time of 200000, 27200 seconds into its day, this advances 59260 seconds to
  // 259260, which is 3 * 86400 + 60. Exactly at midnight it moves a full day and a minute.
  advance(86400 - at % 86400 + 60);
}

FirewallEVMClient LocalChain::client(const FirewallVault::EVMChain& chain) const {
  FirewallVault record;
  record.network = network();
  record.address = "0x" + std::string(40, '0');
  record.evm = chain;
  return FirewallEVMClient(record, session_);
}

// The absent recipient makes this a contract creation. The address is read from the receipt, so
// the transaction must be in a block by then: do not deploy between holdBlocks() and mineHeld().
Address LocalChain::deploy(const FirewallEVMSigner& from, const Bytes& creation) const {
  const auto hash = client().transact(from, std::nullopt, creation, 0, FirewallRoute::publicNode());
  const auto receipt = rpc("eth_getTransactionReceipt", {hash});
  return addressOf(hexBytes(receipt.at("contractAddress").get<std::string>()));
}

std::string LocalChain::send(const FirewallEVMSigner& from, const Address& to, const Bytes& data,
                             std::uint64_t value) const {
  return client().transact(from, to, data, value, FirewallRoute::publicNode());
}

Bytes LocalChain::call(const Address& to, const Bytes& data) const { return client().ethCall(to, data); }

std::string LocalChain::sendUnmined(const FirewallEVMSigner& from, const Address& to, const Bytes& data,
                                    std::uint64_t tip) const {
  EIP1559 transaction;
  transaction.chainId = id_;
  // Counting "pending" includes transactions still waiting, so several held ones from the same
  // sender get successive nonces instead of replacing each other.
  transaction.nonce = *FirewallEVMClient::hexQuantity(rpc("eth_getTransactionCount", {hex0x(from.address()), "pending"}));
  const auto base = *FirewallEVMClient::hexQuantity(rpc("eth_getBlockByNumber", {"latest", false}).at("baseFeePerGas"));
  transaction.maxPriorityFee = tip;
  // Twice the base fee leaves room for it to rise before the block is mined: with a base of 3 gwei
  // and a tip of 1, the cap is 7 gwei.
  transaction.maxFee = 2 * base + tip;
  transaction.gas = 3'000'000;
  transaction.to = to;
  transaction.data = data;
  return rpc("eth_sendRawTransaction", {hex0x(from.sign(transaction))}).get<std::string>();
}

void LocalChain::holdBlocks() const { rpc("evm_setAutomine", {false}); }

// Mining comes before automine is restored, so that the waiting transactions go into one block, as
// far as its gas limit has room.
void LocalChain::mineHeld() const {
  rpc("evm_mine");
  rpc("evm_setAutomine", {true});
}

// Needs a mined transaction; until then the receipt is null and has no status to read.
bool LocalChain::succeeded(const std::string& hash) const {
  return rpc("eth_getTransactionReceipt", {hash}).at("status") == "0x1";
}

std::uint64_t LocalChain::gasUsed(const std::string& hash) const {
  return *FirewallEVMClient::hexQuantity(rpc("eth_getTransactionReceipt", {hash}).at("gasUsed"));
}

// This is the runtime code stored at the address, not the creation code that artifact() returns.
Bytes LocalChain::code(const Address& at) const {
  return hexBytes(rpc("eth_getCode", {hex0x(at), "latest"}).get<std::string>());
}

Bytes LocalChain::artifact(const std::string& relativePath) {
  std::ifstream in(tools() / relativePath);
  if (!in) throw std::runtime_error("local chain: no artifact " + relativePath);
  const auto json = nlohmann::json::parse(in);
  const auto& code = json.at("bytecode");
  // Some compilers' artifacts hold the bytecode as an object with the hex under "object", others
  // as a plain string; both forms occur in the packages.
  return hexBytes(code.is_object() ? code.at("object").get<std::string>() : code.get<std::string>());
}

// Appends the words unchanged after the four-byte selector, so one argument gives 36 bytes. For
// dynamic arguments the caller must supply the offset and length words.
Bytes calldata(std::string_view signature, std::initializer_list<Bytes> words) {
  const auto selector = FirewallEVM::selector(signature);
  Bytes out(selector.begin(), selector.end());
  for (const Bytes& word : words) out.insert(out.end(), word.begin(), word.end());
  return out;
}

Bytes word(UInt128 value) { return ABI::uintWord(value); }
Bytes word(const Address& address) { return ABI::padWord(address); }

// Fills the word with 0xFF as sign extension and writes the low 64 bits over its last eight bytes.
// A magnitude of 60 ends in 0xC4. Zero must not be passed: the upper 24 bytes would remain 0xFF.
Bytes negativeWord(std::uint64_t magnitude) {
  Bytes out(32, 0xFF);
  const std::uint64_t low = ~magnitude + 1;
  for (int i = 0; i < 8; ++i) out[31 - i] = static_cast<std::uint8_t>(low >> (8 * i));
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Takes the last 20 bytes, which suits both a left-padded ABI word and a bare address. A shorter
// reply yields the zero address.
Address addressOf(std::span<const std::uint8_t> reply) {
  Address out{};
  if (reply.size() >= 20) std::copy(reply.end() - 20, reply.end(), out.begin());
  return out;
}

UInt128 number(std::span<const std::uint8_t> reply) { return FirewallEVMClient::bigEndianUInt128(reply); }

std::string hex0x(std::span<const std::uint8_t> bytes) { return "0x" + hexLower(bytes); }

}  // namespace qx::test
