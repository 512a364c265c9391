/*
 * Reads the command line, makes a trading vault on an EVM test chain or a Solana cluster, and
 * prints what was made and what to do next. The arguments become either options or a problem
 * sentence; the options then go down the path of their chain family, inside a wrapper that holds
 * back all output until the node's URL has been taken out of it. Both paths load the owner's key
 * before they ask a node anything, then settle the network, the vault's keys, the first limits and
 * the cost, and only then send transactions. That order lets a wrong file, node, key or balance
 * stop the run before money is spent. Helpers throw Stop with a sentence for the user, and each
 * path turns what it catches into the failed status.
 */
#include "VaultCli.h"

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "FirewallKeys.h"
#include "Foundation/Date.h"
#include "Foundation/DecimalText.h"
#include "Foundation/Hex.h"
#include "Foundation/Redaction.h"
#include "MarketsFile.h"
#include "OwnerKeyFile.h"
#include "VaultDeploy.h"
#include "Seals/Seals.h"
#include "Vault/Attestation.h"
#include "Vault/FirewallBooks.h"
#include "Vault/FirewallPolicySteps.h"
#include "Vault/FirewallRPC.h"
#include "Vault/FirewallVault.h"
#include "Vault/VaultNetwork.h"
#include "VaultEVM/FirewallEVM.h"
#include "VaultEVM/FirewallEVMClient.h"
#include "VaultSolana/FirewallSolana.h"
#include "VaultSolana/FirewallSolanaClient.h"

namespace qx::cli {
namespace {

// Doubles serve for reading amounts and printing them; balances and costs are added and compared
// as whole base units.
constexpr double kWeiPerEth = 1e18;
constexpr double kLamportsPerSol = 1e9;
/// A Solana transaction's fee for each of its signatures.
constexpr std::uint64_t kSignatureFee = 5'000;
/// The lookup table the keeper pays for when Vornacle adds the vault: its header and its
/// addresses.
constexpr std::uint64_t kTableHeader = 56;
// Makes 720 hours, the most --delay accepts; the help text repeats the figure.
constexpr double kLongestDelayHours = 30 * 24;
/// What the wrap and the transfer of a deposit take, at most, and the keeper's float.
constexpr std::uint64_t kDepositGas = 2 * 90'000;
// Comes to 36,250 gas: 21,000, a quarter of that again, and 10,000 more.
constexpr std::uint64_t kFloatGas = 21'000 + 21'000 / 4 + 10'000;

// For display only, since a double cannot hold every wei amount exactly. 1,500,000,000,000,000,000
// wei prints as "1.5000 ETH", and an amount under 0.00005 ETH prints as "0.0000 ETH".
std::string eth(UInt128 wei) { return fmt::format("{:.4f} ETH", static_cast<double>(wei) / kWeiPerEth); }
std::string sol(UInt128 lamports) { return fmt::format("{:.4f} SOL", static_cast<double>(lamports) / kLamportsPerSol); }

/// Whole base units (wei, lamports) of an amount of coins; none beyond what one transaction's
/// value can carry.
std::optional<std::uint64_t> unitsOf(double amount, double perCoin) {
  // Rounds down, so a fraction of a base unit is dropped and the result is never more than was
  // asked for.
  const double wei = std::floor(amount * perCoin);
  // The bound is 2^64, the first value that does not fit. The largest 64-bit integer has no exact
  // double, hence >= against the next power of two. The test must come before the cast, which is
  // undefined for a double out of range. At 1e18 a coin, 18 passes and 19 gives none.
  if (!std::isfinite(wei) || wei < 0 || wei >= 18446744073709551616.0) return std::nullopt;
  return static_cast<std::uint64_t>(wei);
}

bool isLocalHost(const std::string& url) {
  const std::string host = vaultNodeHost(url);
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

/// The chain named on the command line: its chain id (none for a local node) and display name.
struct NamedChain {
  // An empty id is what marks the local chain: createEVM then asks for a node on this computer,
  // takes the addresses from the markets file and checks that each holds a contract.
  std::optional<std::uint64_t> id;
  std::string name;
};
// Gives none for an unknown name. The parser refuses such a name, which is why createEVM can use
// the result without a test. A chain added here also needs its own addresses chosen in createEVM.
std::optional<NamedChain> namedChain(const std::string& name) {
  if (name == "sepolia") return NamedChain{11155111, "Sepolia"};
  if (name == "base-sepolia") return NamedChain{84532, "Base Sepolia"};
  if (name == "local") return NamedChain{std::nullopt, "a development node on this computer"};
  return std::nullopt;
}

/// The keys of a markets file, in the order they are checked.
constexpr std::array<const char*, 4> kMarketKeys{"weth", "v2Factory", "v3Factory", "quoter"};

/// The chain's WETH, factories and quoter from the file the local chain's owner wrote.
FirewallVault::EVMChain marketsFrom(const std::string& file) {
  // Passed on as Stop so that it is printed like the tool's other refusals, with the full stop
  // added by the handler.
  try {
    return readMarketsFile(file);
  } catch (const MarketsFileError& error) {
    throw Stop{error.what()};
  }
}

/// Each address of the markets file must hold a contract on the node: a vault made against a
/// code-less WETH, factory or quoter could never buy or sell, and its owner would have paid.
void expectMarketCode(const FirewallEVMClient& client, const FirewallVault::EVMChain& chain, const std::string& file,
                      const std::string& node) {
  // Must stay in the order of kMarketKeys: one index picks both the address and the name shown for
  // it.
  const std::array<const std::string*, 4> addresses{&chain.weth, &chain.v2Factory, &chain.v3Factory, &chain.quoter};
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const nlohmann::json code =
        client.rpc.call("eth_getCode", nlohmann::json::array({*addresses[i], "latest"}), FirewallEVMClient::timeout);
    // A node answers "0x" for an address without code, so two characters or fewer mean there is no
    // contract. An answer that is no string counts the same.
    if (!code.is_string() || code.get<std::string>().size() <= 2)
      throw Stop{fmt::format("the markets file {} names {} as \"{}\", but the node at {} holds no contract there: "
                             "the file is of another chain, or of this one before it was started again. Write it anew "
                             "for this node (see quarvenix-cli --help)",
                             file, *addresses[i], kMarketKeys[i], node)};
  }
}

/// Whether a node URL holds nothing but a scheme, a host, a port and a bare "/": no user, no
/// password, no path, no query, so nothing in it can be a key.
bool plainNode(std::string_view url) {
  const auto scheme = url.find("://");
  // Text without a scheme is not plain, so it is treated as if it might carry a key.
  if (scheme == std::string_view::npos) return false;
  const std::string_view rest = url.substr(scheme + 3);
  const auto end = rest.find_first_of("/?#");
  // Only the part before the first '/', '?' or '#' is searched for a user. When none of them
  // occurs, end is npos and substr takes all of the rest.
  if (rest.substr(0, end).find('@') != std::string_view::npos) return false;
  // What follows the host and port may be nothing or a single slash: "localhost:8545/" after the
  // scheme is plain, "localhost:8545/v2" and "localhost:8545?k=1" are not.
  return end == std::string_view::npos || rest.substr(end) == "/";
}

/// The node as this tool's sentences name it: the URL when it is plain, its scheme and host
/// alone otherwise, since a user, a path or a query may be a key.
std::string nodeText(const std::string& url) {
  if (plainNode(url)) return url;
  const auto scheme = url.find("://");
  const std::string host = vaultNodeHost(url);
  // The port is left out along with the path. A URL without a scheme loses the prefix, and one in
  // which no host is found is shown as "…" alone.
  return (scheme == std::string::npos ? std::string() : url.substr(0, scheme + 3)) + (host.empty() ? "…" : host + "/…");
}

/// What the tool prints, with the node's secrets taken out as the window takes them out: the
/// node's URL named by `nodeText`, and every part of it that could be a key (and anything of
/// it a node's error quotes) shown as "[key]".
std::string redacted(const std::string& text, const std::string& node) {
  // A plain URL has nothing to hide, and leaving the text alone lets the user see the whole
  // address in messages.
  if (plainNode(node)) return text;
  std::string out = text;
  const std::string shown = nodeText(node);
  // The search goes on after the text just put in, so the replacement is not searched again. This
  // pass runs before webAddresses, while the URL still stands in the text as it was given.
  for (auto at = out.find(node); at != std::string::npos; at = out.find(node, at + shown.size()))
    out.replace(at, node.size(), shown);
  return Redact::webAddresses(out);
}

/// The node the trader puts into Vornacle: the URL as given when it is plain; one that may
/// carry a key is not printed again.
std::string nodeToPaste(const std::string& url) {
  // Both results fit the closing sentence, which tells the user what to put in "Node URL".
  return plainNode(url) ? url : "the node URL you gave with --rpc";
}

/// The public side of the vault's keys: the keeper (its EVM address or its Solana key) and
/// the co-signer's coordinates.
struct Keys {
  // Only the keeper of the chosen family is filled in; the other stays at its default and must not
  // be used.
  std::array<std::uint8_t, 20> keeper{};
  SolanaKey solanaKeeper;
  std::array<std::uint8_t, 32> x{}, y{};
  std::array<std::uint8_t, 33> compressed{};
  // A sentence for the top of the report when the keys could not be compared with the keyring;
  // empty otherwise.
  std::string note;
};

/// This computer's keys from its keyring; the command's own (the lines Vornacle shows carry
/// them) must be these whenever the keyring holds keys.
Keys vaultKeys(const CreateOptions& options) {
  // The keyring has the last word. If it holds keys, those are returned, and keys named in the
  // command must equal them. If it has no co-signer or cannot be read, the named keys are used,
  // with a note for the report. With neither source, the run stops.
  const bool solana = options.family == "solana";
  std::optional<Keys> given;
  // The parser refuses one of the two without the other, so this is either both or neither.
  if (options.cosigner && options.keeper) {
    Keys keys;
    auto compressed = bytesFromHex(*options.cosigner);
    // Turns the 33-byte compressed key into its coordinates; text that is no hex and bytes that
    // give no coordinates end in the same refusal.
    auto coordinates = compressed ? p256Coordinates(*compressed) : std::nullopt;
    if (!coordinates)
      throw Stop{"--cosigner is no co-signer key: it takes the 66 hexadecimal digits Vornacle shows as the co-signer"};
    if (solana) {
      auto keeper = SolanaKey::fromText(*options.keeper);
      if (!keeper) throw Stop{"--keeper is no Solana key: it takes the base58 key of the Solana keeper Vornacle shows"};
      keys.solanaKeeper = *keeper;
    } else {
      auto keeper = bytesFromHex0x(*options.keeper);
      // The prefix is tested on its own as well, so the address must start with a lower-case "0x",
      // as the message says.
      if (!keeper || keeper->size() != 20 || !options.keeper->starts_with("0x"))
        throw Stop{"--keeper is no EVM address: it takes the \"0x\" and 40 hexadecimal digits of the EVM keeper"};
      std::copy(keeper->begin(), keeper->end(), keys.keeper.begin());
    }
    std::copy(compressed->begin(), compressed->end(), keys.compressed.begin());
    // The 64 bytes are x in the first half and y in the second.
    std::copy(coordinates->begin(), coordinates->begin() + 32, keys.x.begin());
    std::copy(coordinates->begin() + 32, coordinates->end(), keys.y.begin());
    given = keys;
  }

  const FirewallKeys::Store& store = FirewallKeys::Store::app();
  std::optional<FirewallKeys::Cosigner> cosigner;
  try {
    cosigner = FirewallKeys::cosigner(store);
  } catch (const FirewallKeys::Failure& failure) {
    // A keyring that cannot be read is fatal only when the command names no keys to fall back on.
    if (!given) throw Stop{std::string("this computer's vault keys cannot be read from the keyring: ") + failure.what()};
    given->note = "This computer's keyring could not be read: the vault is made for the keys named in the command.";
    return *given;
  }
  if (!cosigner) {
    if (!given)
      throw Stop{"this computer has no co-signer yet: make it in Vornacle (Settings, Vault, Make the Co-signer), then "
                 "run the command Vornacle shows there"};
    given->note = "This computer's keyring holds no co-signer: the vault is made for the keys named in the command.";
    return *given;
  }
  // From here the keyring has a co-signer, so its own keys are used.
  Keys own;
  own.compressed = cosigner->compressed();
  std::tie(own.x, own.y) = cosigner->coordinates();
  try {
    if (solana)
      own.solanaKeeper = FirewallKeys::solanaKeeper(store)->key();
    else
      own.keeper = FirewallKeys::evmKeeper(store).address();
  } catch (const FirewallKeys::Failure& failure) {
    // Stops even when the command names a keeper: going on with the named one would skip the
    // comparison below, and the vault might be tied to a keeper this computer does not have.
    throw Stop{fmt::format("this computer's {} keeper cannot be read from the keyring: {}", solana ? "Solana" : "EVM",
                           failure.what())};
  }
  // The coordinates need no comparison of their own, since they follow from the compressed key.
  // Catching a mismatch here matters because a vault made for another computer's keys could not be
  // used from this one.
  if (given && (given->compressed != own.compressed ||
                (solana ? given->solanaKeeper != own.solanaKeeper : given->keeper != own.keeper)))
    throw Stop{"the keys in the command are not this computer's: --cosigner and --keeper must be the keys Vornacle "
               "shows in Settings, Vault on this computer; copy its command again"};
  return own;
}

std::optional<double> number(const std::string& text) { return parseDecimalText(text); }

}  // namespace

// Several figures are repeated from the code and must change with it: 720 hours is
// kLongestDelayHours, and the keeper's 0.01 ETH and 0.05 SOL are the fallbacks in createEVM and
// createSolana. An option added to the parser's list needs its entry here too.
std::string helpText() {
  return R"(Usage:
  quarvenix-cli --firewall create evm --rpc URL --chain NAME --owner-key FILE --price DOLLARS [options]
  quarvenix-cli --firewall create solana --rpc URL --owner-key FILE --price DOLLARS --program ID [options]
  quarvenix-cli --firewall deploy solana --rpc URL --owner-key FILE [--cluster NAME]
  quarvenix-cli --help | --version

Makes a trading vault for Vornacle on a test network: a contract (on Solana, an account of
the vault program) owned by your own wallet, in which this computer's keeper buys and sells
inside limits the chain holds, every buy signed by this computer's co-signer. Vornacle shows
the command to run in Settings, Vault, with this computer's keys in it; fill in the parts in
angle brackets.

On Solana a vault is an account of the vault program, which must run on the cluster first:
deploy solana puts this installation's build there once, paid by the wallet of --owner-key
(about 0.4 SOL, most of it the program's rent), at a new id that nobody can change, and prints
that id for --program.

  --rpc URL          the network's JSON-RPC node; one whose URL carries a user, a path or
                     a query is named by its host alone in what the tool prints
  --chain NAME       EVM: sepolia, base-sepolia, or local: a development node on this
                     computer (127.0.0.1, localhost or ::1) whose chain is no main network
  --cluster NAME     Solana, when given: devnet, or local: a node on this computer whose
                     cluster is neither devnet nor the main one; the node's genesis hash
                     tells the cluster, and the main cluster is always refused
  --owner-key FILE   the owner wallet's private key, in a file readable by you alone
                     (chmod 600 FILE). EVM: 64 hexadecimal digits (0x allowed). Solana: the
                     key pair solana-keygen writes (a JSON array of 64 numbers), or the
                     base58 private key a wallet exports. The owner can always take the
                     money out, after the vault's delay
  --price DOLLARS    what one ETH (or SOL) is worth now: the vault's first limits, $100 a
                     buy and $2,000 and 20 buys a day with 10 tokens open, are set at it
  --cosigner HEX     the co-signer's public key, 66 hexadecimal digits
  --keeper KEY       the keeper: an EVM address, or a Solana key in base58; both are read
                     from this computer's keyring, and when given must be the keys it holds
  --markets FILE     with --chain local only: a JSON object naming the chain's "weth",
                     "v2Factory", "v3Factory" and "quoter" addresses, each a contract
                     on the node. A development node has none of its own: from a
                     checkout where scripts/setup has run,
                       node tools/chain/local-markets.mjs --rpc URL --out FILE
                     puts them there (from its first, unlocked account) and writes FILE
  --program ID       Solana: the vault program's id that deploy solana printed; the tool
                     checks that it runs exactly this installation's build and that nobody
                     can change it
  --delay HOURS      how long looser limits and the owner's withdrawals wait (default 24,
                     at most 720)
  --keeper-gas COINS what the owner gives the keeper for its fees (default 0.01 ETH; on
                     Solana 0.05 SOL, which also pays the vault's lookup table)
  --deposit COINS    what the owner puts into the vault at once: WETH, or SOL (default 0)
  --help             this text
  --version          the tool's version

Exit status: 0 when the vault is made, 1 when something on the way failed (the message says
what), 2 when the command line does not read.
)";
}

// Stops at the first thing wrong and returns it in problem. The create options are set only on the
// last step, so a result that has them has passed all the checks, and the create paths rely on
// that when they use optional values without testing them.
Parsed parse(const std::vector<std::string>& arguments) {
  Parsed out;
  for (const auto& argument : arguments) {
    // Help wins wherever it stands, even beside mistakes or in the place of another option's
    // value.
    if (argument == "--help" || argument == "-h") {
      out.help = true;
      return out;
    }
  }
  // The size is tested first, so the three words can be read without going past the end.
  if (arguments.size() < 3 || arguments[0] != "--firewall" || arguments[1] != "create" ||
      (arguments[2] != "evm" && arguments[2] != "solana")) {
    out.problem = "the command is --firewall create evm (or solana) followed by its options";
    return out;
  }
  // A part in angle brackets left as it was shown reaches the tool in several words.
  for (const auto& argument : arguments) {
    // Done before the options are read, or the stray words would be reported as unknown options.
    // The test covers values as well, so none may start with '<' or end with '>'.
    if (argument.starts_with("<") || argument.ends_with(">")) {
      out.problem = "fill in the parts in angle brackets, such as <your key file>: they are yours to give";
      return out;
    }
  }
  CreateOptions options;
  options.family = arguments[2];
  std::map<std::string, std::string> given;
  // Options come in pairs of a name and a value after the three command words, hence the start at
  // 3 and the step of 2.
  for (std::size_t i = 3; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    static const std::vector<std::string> known = {"--rpc",      "--chain",   "--cluster",    "--owner-key",
                                                   "--price",    "--cosigner", "--keeper",    "--markets",
                                                   "--delay",    "--keeper-gas", "--deposit", "--program"};
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      out.problem = "unknown option " + name;
      return out;
    }
    if (i + 1 >= arguments.size()) {
      out.problem = name + " needs a value";
      return out;
    }
    // Taken as it stands, even when it looks like an option: in "--rpc --chain local" the URL
    // becomes "--chain", and "local" is then the unknown option.
    const std::string& value = arguments[i + 1];
    // emplace keeps the first value and reports false for a name already there, so a repeated
    // option is refused instead of one value quietly winning.
    if (!given.emplace(name, value).second) {
      out.problem = name + " is given twice";
      return out;
    }
  }
  const auto take = [&](const char* name) -> std::optional<std::string> {
    auto found = given.find(name);
    return found == given.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  // Once this loop has passed, the three can be taken below without a test.
  for (const char* required : {"--rpc", "--owner-key", "--price"}) {
    if (!take(required)) {
      out.problem = std::string(required) + " is missing";
      return out;
    }
  }
  options.rpc = *take("--rpc");
  options.ownerKey = *take("--owner-key");
  options.chain = take("--chain");
  options.cluster = take("--cluster");
  options.cosigner = take("--cosigner");
  options.keeper = take("--keeper");
  options.markets = take("--markets");
  options.program = take("--program");
  // Reads an optional amount. One that is not given leaves the target at its default and counts as
  // success; both ends of the range are allowed. On false the problem is already set, so the
  // caller only has to return.
  const auto amount = [&](const char* name, double& into, double most) {
    auto text = take(name);
    if (!text) return true;
    auto value = number(*text);
    if (!value || *value < 0 || *value > most) {
      out.problem = fmt::format("{} takes a number from 0 to {}, not {}", name, most, *text);
      return false;
    }
    into = *value;
    return true;
  };
  auto price = number(*take("--price"));
  if (!price || *price <= 0) {
    out.problem = "--price takes the dollars one coin is worth, a number above 0, not " + *take("--price");
    return out;
  }
  options.price = *price;
  // Read into a local first, so that the option stays empty unless it was given. The default
  // differs by family, and each create path fills in its own.
  double keeperGas = 0;
  if (!amount("--delay", options.delayHours, kLongestDelayHours) || !amount("--keeper-gas", keeperGas, 10) ||
      !amount("--deposit", options.deposit, 1000))
    return out;
  if (take("--keeper-gas")) options.keeperGas = keeperGas;
  if (options.cosigner.has_value() != options.keeper.has_value()) {
    out.problem = "give --cosigner and --keeper together, or neither (then they come from this computer's keyring)";
    return out;
  }
  // An option of the other family is refused, not ignored, so nobody believes that a setting took
  // effect when it did not.
  if (options.family == "solana") {
    if (options.chain || options.markets) {
      out.problem = std::string(options.chain ? "--chain" : "--markets") +
                    " goes only with create evm: a Solana vault's cluster is the node's, and --cluster names it";
      return out;
    }
    if (options.cluster && *options.cluster != "devnet" && *options.cluster != "local") {
      out.problem = "--cluster takes devnet or local, not " + *options.cluster;
      return out;
    }
    // Checked here so that createSolana can convert the same text again and use the result
    // directly.
    if (options.program && !SolanaKey::fromText(*options.program)) {
      out.problem = "--program takes the base58 id of the vault program that quarvenix-cli --firewall deploy solana "
                    "printed, not " + *options.program;
      return out;
    }
  } else if (options.cluster || options.program) {
    out.problem = std::string(options.cluster ? "--cluster" : "--program") +
                  " goes only with create solana: an EVM vault's network is named by --chain";
    return out;
  }
  if (options.family == "evm") {
    if (!options.chain) {
      out.problem = "--chain is missing: sepolia, base-sepolia or local";
      return out;
    }
    if (!namedChain(*options.chain)) {
      out.problem = "--chain takes sepolia, base-sepolia or local, not " + *options.chain;
      return out;
    }
    // True when exactly one of the two holds: "local" without a file, or a file with a public test
    // chain. "sepolia" without a file compares false with false and passes.
    if ((*options.chain == "local") != options.markets.has_value()) {
      out.problem = *options.chain == "local" ? "--chain local needs --markets FILE, the file naming the chain's contracts"
                                              : "--markets goes only with --chain local";
      return out;
    }
  }
  out.create = std::move(options);
  return out;
}

// Has the key file read and passes its error on as Stop, for the handler that prints sentences.
std::unique_ptr<Ed25519Signer> solanaOwner(const std::string& file) {
  try {
    return readSolanaOwnerKey(file);
  } catch (const OwnerKeyError& error) {
    throw Stop{error.what()};
  }
}

// The network comes from what the node reports, never from the option: --cluster can only confirm
// or contradict it. Without the option, whatever network the client accepts is used.
VaultNetwork solanaCluster(const std::string& rpc, const std::optional<std::string>& cluster,
                           const std::shared_ptr<const HttpClient>& session) {
  VaultNetwork network;
  try {
    network = FirewallSolanaClient::network(rpc, session);
  } catch (const FirewallFailure& failure) {
    // A node that answered but is on a refused network gets its own message; other failures are
    // reported as no node answering, with the reason.
    if (failure.kind() == FirewallFailure::Case::networkNotAllowed)
      throw Stop{fmt::format("the node at {} is on a cluster where no vault may be made: the main cluster, or a "
                             "cluster other than devnet on a node that is not on this computer",
                             rpc)};
    throw Stop{fmt::format("no Solana node answers at {} ({})", rpc, failure.what())};
  }
  const bool devnet = network.chain == VaultNetwork::solanaDevnet();
  // Compares two yes-or-no answers: "local" against a devnet node is false against true and stops,
  // and so does "devnet" against a local cluster.
  if (cluster && (*cluster == "devnet") != devnet)
    throw Stop{fmt::format("the node at {} is on {}, not {}: check --rpc and --cluster", rpc, network.name(),
                           devnet ? "a local cluster" : "Solana devnet")};
  if (cluster && *cluster == "local" && !isLocalHost(rpc))
    throw Stop{fmt::format("--cluster local takes a node on this computer (127.0.0.1, localhost or ::1), not {}", rpc)};
  return network;
}

// Makes the vault in one transaction and sends the first deposit, if there is one, in a second.
// Steps 1 to 5 only read and check, so a Stop thrown in them leaves the chain as it was.
int createSolana(const CreateOptions& options, std::ostream& out, std::ostream& err) {
  try {
    // 1. The owner, before anything is asked of a node.
    const std::unique_ptr<Ed25519Signer> owner = solanaOwner(options.ownerKey);

    // 2. The node's cluster, by its genesis hash: devnet, or a cluster of a node on this
    //    computer that is not the main one.
    const auto session = FirewallRPC::defaultSession();
    const VaultNetwork network = solanaCluster(options.rpc, options.cluster, session);

    // 3. The vault program must run there: it is the program of every vault instruction. A
    //    deployment named by --program must run exactly this build, which nobody can change.
    FirewallVault probe;
    probe.network = network;
    probe.address = SolanaKey{}.description();
    const FirewallSolanaClient client(probe, session);
    // The dereference holds because the parser has already converted this same text.
    const SolanaKey program = options.program ? *SolanaKey::fromText(*options.program) : FirewallSolana::builtInProgram();
    if (auto problem = vaultProgramProblem(client, program, options.program.has_value(), network.name()))
      throw Stop{*problem};

    // 4. This computer's keys, and the first policy: no rules yet, at the coin's price.
    const Keys keys = vaultKeys(options);
    const FirewallBooks books{FirewallBooks::defaultFolder()};
    const auto policy = FirewallPolicy::wanted(Seals::RuleBook{}, network, options.price, books);
    if (!policy) throw Stop{"--price gives no limits"};
    // Whole seconds, rounded to the nearest: 24 hours become 86,400 and half an hour 1,800.
    const auto delay = static_cast<std::int64_t>(std::llround(options.delayHours * 3600));
    // Without --keeper-gas the keeper gets 0.05 SOL, which is 50,000,000 lamports.
    const auto floatLamports = unitsOf(options.keeperGas.value_or(0.05), kLamportsPerSol);
    const auto depositLamports = unitsOf(options.deposit, kLamportsPerSol);
    if (!floatLamports || !depositLamports) throw Stop{"--keeper-gas and --deposit must each be below 18 SOL"};

    // 5. What it costs, against what the owner holds: the vault's rent, the keeper's money, the
    //    deposit and the fees, and the wallet keeps its own rent.
    const std::uint64_t vaultRent = client.rentMinimum(FirewallSolana::vaultSize);
    // The minimum for an account without data, which is what a plain wallet is. It serves for the
    // owner's wallet and again for the keeper's.
    const std::uint64_t walletRent = client.rentMinimum(0);
    // A table's size is its header plus 32 bytes for each address: ten addresses would make 56 +
    // 320 = 376 bytes.
    const std::uint64_t tableRent =
        client.rentMinimum(kTableHeader + 32 * FirewallSolana::fixedAccounts(program, SolanaKey{}).size());
    const UInt128 held = client.balance(owner->key());
    // One signature for making the vault and one more when a deposit follows: 5,000 or 10,000
    // lamports.
    const UInt128 fees = kSignatureFee * (*depositLamports > 0 ? 2 : 1);
    // The first term is widened, so the whole sum is worked out in 128 bits.
    const UInt128 need = UInt128(vaultRent) + *floatLamports + *depositLamports + fees + walletRent;
    if (held < need)
      throw Stop{fmt::format("the owner's wallet {} holds {}; making the vault needs about {}: {} of rent for the "
                             "vault, {} for the keeper, {} to deposit and the fees, with the wallet's own rent left. "
                             "Send SOL to the owner's wallet and run the command again",
                             owner->key().description(), sol(held), sol(need), sol(vaultRent), sol(*floatLamports),
                             sol(*depositLamports))};
    // The keeper pays for the vault's lookup table when Vornacle adds the vault.
    const UInt128 keeperHas = UInt128(client.balance(keys.solanaKeeper)) + *floatLamports;
    // What the keeper already holds counts, so a funded keeper may be given 0. Ten signature fees,
    // 50,000 lamports, come on top of the two rents.
    const UInt128 keeperNeeds = UInt128(walletRent) + tableRent + 10 * kSignatureFee;
    // Checked now although the keeper pays later: once the vault is made, the owner would have
    // paid for one that cannot be added yet.
    if (keeperHas < keeperNeeds)
      throw Stop{fmt::format("--keeper-gas {} leaves the keeper too little for the lookup table Vornacle makes when it "
                             "adds the vault: give it at least {}",
                             sol(*floatLamports), sol(keeperNeeds))};

    // 6. The vault with the keeper's money, then the first cash. Vornacle makes the vault's
    //    lookup table with the keeper when the vault is added.
    const auto created = FirewallSolanaClient::create(*owner, keys.solanaKeeper, nullptr, network, program, keys.compressed,
                                                      policy->hash, policy->limits, delay, *floatLamports, session,
                                                      nowDate());
    const FirewallVault& vault = created.vault;
    // Needs the new vault's address, so it comes after create and uses a client for the real
    // vault, not the earlier one.
    if (*depositLamports > 0) FirewallSolanaClient(vault, session).deposit(*owner, *depositLamports);

    const FirewallLimits& limits = policy->limits;
    // Printed first, so that the user learns that the keys were not compared with the keyring
    // before reading the vault's details.
    if (!keys.note.empty()) out << keys.note << "\n";
    out << fmt::format("Made vault {} on {}.\n", vault.address, network.name());
    out << fmt::format("  owner      {} (the wallet of {}: it can always take the money out, after the delay)\n",
                       vault.owner, options.ownerKey);
    out << fmt::format("  keeper     {}, given {} for its fees\n", vault.keeper, sol(*floatLamports));
    out << fmt::format("  co-signer  {}\n", hexLower(keys.compressed));
    out << fmt::format("  program    {}\n", program.description());
    out << fmt::format("  limits     {} SOL a buy, {} SOL and {} buys a day, {} tokens open, at ${} a SOL\n",
                       fmt::format("{:.4f}", static_cast<double>(limits.perBuy) / kLamportsPerSol),
                       fmt::format("{:.4f}", static_cast<double>(limits.perDay) / kLamportsPerSol), limits.buysPerDay,
                       limits.open, options.price);
    out << fmt::format("  delay      {:g} hour{} for looser limits and withdrawals\n", options.delayHours,
                       options.delayHours == 1 ? "" : "s");
    out << fmt::format("  cash       {} SOL\n", static_cast<double>(*depositLamports) / kLamportsPerSol);
    out << "\nNext, in Vornacle: open Settings, Vault; under Firewall put " << vault.address << " in \"Vault address\" and "
        << nodeToPaste(options.rpc) << " in \"Node URL\", then press Add Vault.\n";
    // A vault without cash has nothing to buy with, so the next step is spelled out.
    if (*depositLamports == 0)
      out << "Then send SOL to the vault's address from the owner's wallet: the vault buys with the SOL it holds.\n";
    return done;
  } catch (const Stop& stop) {
    // Stop's sentences carry no full stop of their own; it is added here. The narrower handlers
    // stand before std::exception, which would otherwise take those that derive from it.
    err << "quarvenix-cli: " << stop.sentence << ".\n";
  } catch (const FirewallFailure& failure) {
    err << "quarvenix-cli: the vault was not made: " << failure.what() << "\n";
  } catch (const std::exception& error) {
    err << "quarvenix-cli: " << error.what() << "\n";
  }
  // Reached only from a handler; success has already returned.
  return failed;
}

// Collects what run prints in two strings and releases them, redacted, when it is over. Nothing
// appears while the run goes on, and all of the ordinary output comes before the errors. Code
// inside run must write to the streams it is handed: anything sent straight to the real ones would
// escape the redaction.
int withNodeRedacted(const std::string& node, std::ostream& out, std::ostream& err,
                     const std::function<int(std::ostream&, std::ostream&)>& run) {
  // A node URL that may carry a key is a secret of this run: nothing printed shows it, nor
  // any part of it that a node's error quotes back.
  if (!plainNode(node)) Redact::addSecret(node);
  std::ostringstream said, failure;
  const int status = run(said, failure);
  out << redacted(said.str(), node);
  err << redacted(failure.str(), node);
  return status;
}

int create(const CreateOptions& options, std::ostream& out, std::ostream& err) {
  return withNodeRedacted(options.rpc, out, err, [&](std::ostream& said, std::ostream& failure) {
    // The parser lets only two families through, so whatever is not "solana" is "evm".
    return options.family == "solana" ? createSolana(options, said, failure) : createEVM(options, said, failure);
  });
}

// Follows the order of the Solana path, but the cost depends on gas: the node is asked what making
// the vault would take, and that is weighed against the owner's balance before anything is sent.
int createEVM(const CreateOptions& options, std::ostream& out, std::ostream& err) {
  try {
    // 1. The owner, before anything is asked of a node.
    const FirewallKeys::EVMKeeper owner = [&] {
      // Done in a lambda so that owner can be const while an error from the key file still becomes
      // a Stop.
      try {
        return readOwnerKey(options.ownerKey);
      } catch (const OwnerKeyError& error) {
        throw Stop{error.what()};
      }
    }();

    // 2. The node's chain: a test network, or a development node on this computer.
    const auto session = FirewallRPC::defaultSession();
    // The parser has made sure that the chain is given and known.
    const NamedChain named = *namedChain(*options.chain);
    VaultNetwork network;
    try {
      network = FirewallEVMClient::network(options.rpc, session);
    } catch (const FirewallFailure& failure) {
      if (failure.kind() == FirewallFailure::Case::networkNotAllowed)
        throw Stop{fmt::format("the node at {} is on a chain where no vault may be made: a main network, or a chain "
                               "other than Sepolia and Base Sepolia on a node that is not on this computer",
                               options.rpc)};
      throw Stop{fmt::format("no node answers at {} ({})", options.rpc, failure.what())};
    }
    const std::uint64_t chainId = std::get<VaultNetwork::EVM>(network.chain).chainId;
    // The node's own chain id decides: --chain sepolia with a node on 84532 stops here, before a
    // transaction is signed for the wrong network.
    if (named.id && *named.id != chainId)
      throw Stop{fmt::format("the node at {} is on chain {}, not {} ({}): check --rpc and --chain", options.rpc, chainId,
                             named.name, *named.id)};
    if (!named.id && !isLocalHost(options.rpc))
      throw Stop{fmt::format("--chain local takes a node on this computer (127.0.0.1, localhost or ::1), not {}",
                             options.rpc)};
    // Falling through to Base Sepolia is right only because the check above tied the node's id to
    // the named one, and just two named chains have an id. A third would need its own branch here,
    // or its vaults would be made with Base Sepolia's addresses.
    const FirewallVault::EVMChain markets = !named.id                ? marketsFrom(*options.markets)
                                            : chainId == 11155111 ? FirewallVault::EVMChain::sepolia()
                                                                  : FirewallVault::EVMChain::baseSepolia();

    // 3. This computer's keys, and the first policy: no rules yet, at the coin's price. Its
    //    rule book is kept where Vornacle looks for the rules in force.
    const Keys keys = vaultKeys(options);
    const FirewallBooks books{FirewallBooks::defaultFolder()};
    const auto policy = FirewallPolicy::wanted(Seals::RuleBook{}, network, options.price, books);
    if (!policy) throw Stop{"--price gives no limits"};
    const auto delay = static_cast<std::uint64_t>(std::llround(options.delayHours * 3600));
    // Without --keeper-gas the keeper gets 0.01 ETH, which is 10^16 wei.
    const auto floatWei = unitsOf(options.keeperGas.value_or(0.01), kWeiPerEth);
    const auto depositWei = unitsOf(options.deposit, kWeiPerEth);
    // A 64-bit count of wei ends a little above 18.4 ETH, so 18 is the round figure given to the
    // user.
    if (!floatWei || !depositWei) throw Stop{"--keeper-gas and --deposit must each be below 18 ETH"};

    // 4. What it costs, against what the owner holds.
    FirewallVault probe;
    probe.network = network;
    probe.address = "0x" + std::string(40, '0');
    probe.evm = markets;
    const FirewallEVMClient client(probe, session);
    // Only addresses from a markets file are looked up; those of the public test networks come
    // from the program itself.
    if (!named.id) expectMarketCode(client, markets, *options.markets, options.rpc);
    const auto deployChain = markets.deployChain();
    const auto creation = deployChain ? FirewallEVM::deploy(owner.address(), *deployChain, keys.keeper, keys.x, keys.y,
                                                            policy->hash, policy->limits, delay)
                                      : std::nullopt;
    // Covers both ways to end up without creation code: no deploy chain for these addresses, or no
    // code from the deploy step.
    if (!creation) throw Stop{"the vault's creation code is missing from this installation"};
    const UInt128 held = client.balance(owner.address());
    std::uint64_t gas = 0;
    try {
      // No recipient means that a contract is created. Asking for the gas first also brings out a
      // refusal by the node while nothing has been sent or paid.
      gas = client.gasLimit(owner.address(), std::nullopt, *creation, 0);
    } catch (const FirewallFailure& failure) {
      throw Stop{fmt::format("the node will not make the vault ({}); the owner's wallet holds {}", failure.what(),
                             eth(held))};
    }
    const auto fees = client.fees();
    // The keeper's float and the deposit add gas only when they are sent. With both, that is
    // 36,250 + 180,000 = 216,250 on top of the creation.
    const UInt128 gasWanted = UInt128(gas) + (*floatWei > 0 ? kFloatGas : 0) + (*depositWei > 0 ? kDepositGas : 0);
    // Uses the highest fee the transactions may pay, so the estimate leans high. It needs 128
    // bits: 10 ETH for the keeper and 18 to deposit already make 2.8e19 wei, more than 64 bits
    // hold.
    const UInt128 need = gasWanted * fees.maxFee + *floatWei + *depositWei;
    // A balance equal to the need is enough. The gwei figure in the message is a whole division,
    // so 1.5 gwei reads as 1.
    if (held < need)
      throw Stop{fmt::format("the owner's wallet 0x{} holds {}; making the vault needs about {}: its fees at {} gwei, "
                             "{} for the keeper and {} to deposit. Send test ETH to the owner's wallet and run the "
                             "command again",
                             hexLower(owner.address()), eth(held), eth(need), fees.maxFee / 1'000'000'000, eth(*floatWei),
                             eth(*depositWei))};

    // 5. The vault, the keeper's gas money and the first cash.
    const FirewallVault vault =
        FirewallEVMClient::create(owner, keys.keeper, network, markets, keys.x, keys.y, policy->hash, policy->limits, delay,
                                  *floatWei, session, nowDate());
    const FirewallEVMClient made(vault, session);
    // Pays the deposit in parts of at most 10^19 wei, or 10 ETH: 15 ETH goes as 10 and then 5.
    // With nothing to deposit the loop is not entered.
    for (std::uint64_t left = *depositWei; left > 0;) {
      const std::uint64_t part = std::min<std::uint64_t>(left, 10'000'000'000'000'000'000ULL);
      made.deposit(owner, part);
      left -= part;
    }

    const FirewallLimits& limits = policy->limits;
    if (!keys.note.empty()) out << keys.note << "\n";
    out << fmt::format("Made vault {} on {}.\n", vault.address, network.name());
    out << fmt::format("  owner      {} (the wallet of {}: it can always take the money out, after the delay)\n",
                       vault.owner, options.ownerKey);
    out << fmt::format("  keeper     {}, given {} for its fees\n", vault.keeper, eth(*floatWei));
    out << fmt::format("  co-signer  {}\n", hexLower(keys.compressed));
    // The limits are held in wei and turned into coins only for this line, to four decimals.
    out << fmt::format("  limits     {} WETH a buy, {} WETH and {} buys a day, {} tokens open, at ${} an ETH\n",
                       fmt::format("{:.4f}", static_cast<double>(limits.perBuy) / kWeiPerEth),
                       fmt::format("{:.4f}", static_cast<double>(limits.perDay) / kWeiPerEth), limits.buysPerDay,
                       limits.open, options.price);
    // The g format drops needless zeros: 24 prints as "24 hours", 0.5 as "0.5 hours" and 1 as "1
    // hour".
    out << fmt::format("  delay      {:g} hour{} for looser limits and withdrawals\n", options.delayHours,
                       options.delayHours == 1 ? "" : "s");
    out << fmt::format("  cash       {} WETH\n", static_cast<double>(*depositWei) / kWeiPerEth);
    out << "\nNext, in Vornacle: open Settings, Vault; under Firewall put " << vault.address << " in \"Vault address\" and "
        << nodeToPaste(options.rpc) << " in \"Node URL\", then press Add Vault.\n";
    // Asks for WETH, not ETH: it is the token the vault buys with, and a deposit made by this tool
    // arrives as WETH too.
    if (*depositWei == 0)
      out << "Then send WETH to the vault from the owner's wallet: the vault buys with the WETH it holds.\n";
    return done;
  } catch (const Stop& stop) {
    // Printed the same way as in the Solana path, so both families report a refusal alike.
    err << "quarvenix-cli: " << stop.sentence << ".\n";
  } catch (const FirewallFailure& failure) {
    err << "quarvenix-cli: the vault was not made: " << failure.what() << "\n";
  } catch (const std::exception& error) {
    err << "quarvenix-cli: " << error.what() << "\n";
  }
  return failed;
}

}  // namespace qx::cli
