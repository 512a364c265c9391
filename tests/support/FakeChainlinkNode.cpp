/*
 * Serves scripted price feeds as JSON-RPC on the fixture server's /rpc path. Tests fill a table of
 * feeds, phases and rounds; an "eth_call" is then sorted into a kind, recorded, and answered by a
 * queued failure, by a direct read of the proxy, or by running the request's own code in a MiniEVM
 * built from the same table. One mutex guards the table, the queues, the delays and the record. It
 * is held while an answer is made, so proxyCall and helperCall read without locking.
 */
#include "support/FakeChainlinkNode.h"

#include <algorithm>

namespace qx::test {
namespace {

using json = nlohmann::json;
using Bytes = MiniEVM::Bytes;

// Feeds are stored and looked up under this form, so an address in mixed-case spelling finds the
// same feed.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return text;
}

Bytes bytesOf(const std::string& hex) {
  Bytes out;
  const std::size_t start = hex.starts_with("0x") ? 2 : 0;
  for (std::size_t i = start; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

/// A 32-byte word of `value`, sign-extended when negative.
void putWord(Bytes& out, std::int64_t value, std::uint64_t high = 0) {
  const std::uint8_t fill = value < 0 ? 0xff : 0x00;
  for (int i = 0; i < 16; ++i) out.push_back(fill);
  // The middle eight bytes hold `high`, so putWord(out, 3, 2) writes the number 2 << 64 | 3, the
  // shape of a proxy's round id.
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(high >> (8 * i)));
  for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

std::uint64_t wordAt(const Bytes& data, std::size_t offset) {  // the low 8 bytes of a word
  std::uint64_t value = 0;
  // The word's first 24 bytes are skipped: for offset 4, just after a selector, bytes 28 to 35 are
  // read, highest first. Data that ends early ends the loop instead of being read past.
  for (std::size_t i = offset + 24; i < offset + 32 && i < data.size(); ++i) value = (value << 8) | data[i];
  return value;
}

}  // namespace

FakeChainlinkNode::FakeChainlinkNode(int port) : server_(port) {
  server_.handle("/rpc", [this](const FixtureRequest& request) { return answer(request); });
}

std::string FakeChainlinkNode::url() const { return server_.baseURL() + "/rpc"; }

void FakeChainlinkNode::addFeed(const std::string& proxy, std::uint16_t phase, bool zeroMissing) {
  std::lock_guard lock(mutex_);
  Feed& feed = feeds_[lowered(proxy)];
  feed.phase = phase;
  feed.zeroMissing = zeroMissing;
}

void FakeChainlinkNode::addRounds(const std::string& proxy, std::uint16_t phase, const std::vector<Round>& rounds) {
  std::lock_guard lock(mutex_);
  auto& list = feeds_[lowered(proxy)].rounds[phase];
  list.insert(list.end(), rounds.begin(), rounds.end());
}

void FakeChainlinkNode::setPhase(const std::string& proxy, std::uint16_t phase) {
  std::lock_guard lock(mutex_);
  feeds_[lowered(proxy)].phase = phase;
}

void FakeChainlinkNode::failNext(const std::string& kind, int times, FixtureReply reply, int skip) {
  std::lock_guard lock(mutex_);
  // An empty entry uses up one request without failing it: times 2 and skip 1 queue none, reply,
  // reply. New entries go behind those still waiting for the kind.
  for (int i = 0; i < skip; ++i) failures_[kind].push_back(std::nullopt);
  for (int i = 0; i < times; ++i) failures_[kind].push_back(reply);
}

void FakeChainlinkNode::delay(const std::string& kind, double seconds) {
  std::lock_guard lock(mutex_);
  delays_[kind] = seconds;
}

std::vector<json> FakeChainlinkNode::calls(const std::string& kind) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& [k, params] : calls_) {
    if (k == kind) out.push_back(params);
  }
  return out;
}

std::string FakeChainlinkNode::resultBody(const json& result) {
  return json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", result}}.dump();
}

std::string FakeChainlinkNode::errorBody(int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", code}, {"message", message}}}}.dump();
}

std::string FakeChainlinkNode::hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

std::string FakeChainlinkNode::aggregatorAddress(const std::string& proxy, std::uint16_t phase) {
  // The proxy's last 34 digits after "a9" and the phase in four digits: distinct per feed
  // and phase, and plainly not the proxy.
  static constexpr char kDigits[] = "0123456789abcdef";
  // Two digits, 34 kept and four for the phase make 40; phase 18 ends in 0012. The proxy must be a
  // full 0x address, and two proxies must differ after their first six digits to get different
  // aggregators.
  std::string address = "0xa9" + lowered(proxy).substr(8);
  for (int shift = 12; shift >= 0; shift -= 4) address.push_back(kDigits[(phase >> shift) & 15]);
  return address;
}

FixtureReply FakeChainlinkNode::answer(const FixtureRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  // Anything else, a batch array or broken JSON included, is turned down before it is recorded, so
  // calls() does not list it.
  if (!body.is_object() || body.value("method", "") != "eth_call" || !body.contains("params") ||
      !body["params"].is_array() || body["params"].empty() || !body["params"][0].is_object()) {
    return FixtureReply::json(errorBody(-32601, "Method not found"));
  }
  const json& params = body["params"];
  const json& call = params[0];
  const std::string to = lowered(call.value("to", ""));
  // The override is looked up under the address exactly as the call spells it, not in lower case,
  // so both places in the request must agree.
  const bool overridden = params.size() >= 3 && params[2].is_object() && params[2].contains(call.value("to", ""));
  std::string kind = "rounds";
  if (!overridden) kind = call.value("data", "") == "0x58303b10" ? "phase" : "latest";

  // Held to the end of the method: helperCall gives the MiniEVM's contracts pointers into feeds_,
  // which must not change while the code runs. The mutex is not recursive, so nothing called from
  // here may lock it again.
  std::lock_guard lock(mutex_);
  calls_.emplace_back(kind, params);
  std::optional<FixtureReply> scripted;
  if (auto& failures = failures_[kind]; !failures.empty()) {
    scripted = failures.front();
    failures.erase(failures.begin());
  }
  FixtureReply reply = scripted ? *scripted
                       : overridden ? helperCall(call, params[2][call.value("to", "")].value("code", ""))
                                    : proxyCall(to, call.value("data", ""));
  // Applies to scripted failures too and replaces a delay their reply brought along; a kind with
  // no delay set gets zero.
  reply.delaySeconds = delays_[kind];
  return reply;
}

FixtureReply FakeChainlinkNode::proxyCall(const std::string& to, const std::string& data) {
  const auto feed = feeds_.find(to);
  if (feed == feeds_.end()) return FixtureReply::json(resultBody("0x"));  // no code there
  const Feed& f = feed->second;
  Bytes out;
  if (data == "0x58303b10") {
    putWord(out, f.phase);
  } else if (data == "0xfeaf968c") {
    const auto rounds = f.rounds.find(f.phase);
    const std::size_t count = rounds == f.rounds.end() ? 0 : rounds->second.size();
    // A phase without rounds answers zeros for the price and times, with round 0 in the id.
    const Round last = count == 0 ? Round{} : rounds->second.back();
    putWord(out, static_cast<std::int64_t>(count), f.phase);  // round id: phase << 64 | aggregator round
    putWord(out, last.answer);
    putWord(out, last.time);
    putWord(out, last.time);
    putWord(out, static_cast<std::int64_t>(count), f.phase);
  } else {
    return FixtureReply::json(errorBody(3, "execution reverted"));
  }
  return FixtureReply::json(resultBody(hex(out)));
}

FixtureReply FakeChainlinkNode::helperCall(const json& call, const std::string& code) {
  MiniEVM evm;
  for (const auto& [proxy, feed] : feeds_) {
    const Feed* f = &feed;
    const std::string proxyAddress = proxy;
    evm.deploy(proxy, [f, proxyAddress](const Bytes& input) {
      // phaseAggregators(uint16): the aggregator of a phase up to the current one, else 0.
      if (input.size() < 36 || hex(Bytes(input.begin(), input.begin() + 4)) != "0xc1597304") return MiniEVM::Outcome{};
      const std::uint64_t phase = wordAt(input, 4);
      Bytes out(32, 0);
      if (phase >= 1 && phase <= f->phase) {
        const Bytes address = bytesOf(aggregatorAddress(proxyAddress, static_cast<std::uint16_t>(phase)));
        std::copy(address.begin(), address.end(), out.begin() + 12);
      }
      return MiniEVM::Outcome{true, out};
    });
    // Each phase with rounds gets its aggregator, even one past the proxy's current phase; the
    // proxy does not give out that address until setPhase reaches it.
    for (const auto& [phase, rounds] : feed.rounds) {
      const std::vector<Round>* list = &rounds;
      const bool zeroMissing = feed.zeroMissing;
      evm.deploy(aggregatorAddress(proxy, phase), [list, zeroMissing](const Bytes& input) {
        if (input.size() < 36 || hex(Bytes(input.begin(), input.begin() + 4)) != "0x9a6fc8f5") return MiniEVM::Outcome{};
        const std::uint64_t id = wordAt(input, 4);
        Bytes out;
        // Ids run from 1 to the list's size: with three rounds, 0 and 4 are missing. Under
        // zeroMissing, id 4 answers its own id and four zero words.
        if (id == 0 || id > list->size()) {
          if (!zeroMissing) return MiniEVM::Outcome{false, {}};
          for (int i = 0; i < 5; ++i) putWord(out, i == 0 ? static_cast<std::int64_t>(id) : 0);
          return MiniEVM::Outcome{true, out};
        }
        const Round& round = (*list)[id - 1];
        putWord(out, static_cast<std::int64_t>(id));
        putWord(out, round.answer);
        putWord(out, round.time);
        putWord(out, round.time);
        putWord(out, static_cast<std::int64_t>(id));
        return MiniEVM::Outcome{true, out};
      });
    }
  }
  const MiniEVM::Outcome outcome = evm.run(bytesOf(code), bytesOf(call.value("data", "")));
  if (!outcome.success) return FixtureReply::json(errorBody(3, "execution reverted"));
  return FixtureReply::json(resultBody(hex(outcome.output)));
}

}  // namespace qx::test
