// The pairing protocol: codes, the messages' JSON, the handshake and the sync dialogue over an
// in-memory channel that carries each message as its JSON text, as a frame would.

#include "Sync/Pairing.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "Foundation/DecodingError.h"

namespace qx {
namespace {
namespace pairing_tests {

using Json = nlohmann::json;

/// One direction of an in-memory link.
class Pipe {
 public:
  // The text is queued under the lock before the wake-up, so a reader that wakes finds it.
  void put(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
    changed_.notify_all();
  }
  // Blocks until a text arrives or the pipe is closed. Queued texts come first: after a close,
  // what was sent before it is still handed out in order, and the closed failure follows once the
  // queue is empty.
  std::string take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !texts_.empty() || closed_; });
    if (texts_.empty()) throw Pairing::Failure(Pairing::Failure::Case::closed);
    auto text = std::move(texts_.front());
    texts_.pop_front();
    return text;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Without this wake-up a reader already waiting in take would never notice the close.
    changed_.notify_all();
  }
  std::size_t sent() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void counted() {
    std::lock_guard lock(mutex_);
    ++count_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> texts_;
  bool closed_ = false;
  // Counts messages sent, not messages waiting: taking one doesn't lower it, so a test can ask
  // afterwards how much a side has said.
  std::size_t count_ = 0;
};

/// One end of the link: sends into one pipe, receives from the other; every message goes
/// through its JSON text.
class End final : public Pairing::Channel {
 public:
  // Keeps references, so both pipes must outlive the end.
  End(Pipe& out, Pipe& in) : out_(out), in_(in) {}
  void send(const Pairing::Message& message) override {
    // Counted before it is queued, so whoever has received a message also finds it in the count.
    out_.counted();
    out_.put(Pairing::encodeText(message));
  }
  // The text is decoded on the receiving side, so a malformed one would throw there and not in
  // send.
  Pairing::Message receive() override { return Pairing::decodeText(in_.take()); }
  /// Ends the link for both sides.
  void close() {
    // Both directions are closed, so a reader at either end wakes up.
    out_.close();
    in_.close();
  }
  std::size_t sent() const { return out_.sent(); }

 private:
  Pipe& out_;
  Pipe& in_;
};

// The pipes are declared before the ends because members are built in that order and the ends
// refer to them. The ends are crossed: what the Mac sends goes into toPhone, which the phone
// reads, and the other way round.
struct Link {
  Pipe toMac, toPhone;
  End mac{toPhone, toMac};
  End phone{toMac, toPhone};
};

// Runs the call and checks which failure it throws. A call that returns normally is recorded as a
// test failure; an exception of another type isn't caught here and goes on to the test.
template <typename F>
auto expectFailure(Pairing::Failure::Case kind, F&& call) {
  try {
    call();
    ADD_FAILURE() << "no failure";
  } catch (const Pairing::Failure& failure) {
    EXPECT_EQ(failure.kind(), kind);
  }
}

// Counter and node are fixed, so stamps made here differ by wall alone.
HLC stamp(std::int64_t wall) { return HLC{wall, 0, "PHONE"}; }

TEST(PairingCodeTest, TenCharactersOfTheAlphabetAllOfItInTime) {
  std::set<char> seen;
  // 400 codes give 4000 characters. With 32 equally likely letters the chance that a given one
  // never turns up is about e to the power of -127, so the check below doesn't fail by bad luck.
  for (int i = 0; i < 400; ++i) {
    const std::string code = Pairing::code();
    ASSERT_EQ(code.size(), Pairing::codeLength);
    for (char c : code) {
      ASSERT_NE(Pairing::codeAlphabet.find(c), std::string_view::npos) << code;
      seen.insert(c);
    }
  }
  // Ten digits and 26 letters, less the four left out below, make 32.
  EXPECT_EQ(seen.size(), 32u);
  for (char c : {'I', 'L', 'O', 'U'}) EXPECT_FALSE(seen.count(c)) << c;
}

TEST(PairingCodeTest, NormalizeReadsWhatAPersonTypes) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"ab-cd o1 il u", "ABCD0111"},
      {"", ""},
      {"7K3MPQRSTV", "7K3MPQRSTV"},
      {"  0 9-z!", "09Z"},
      {"\u00e9A\u00c5", "A"},  // letters with marks are no alphabet letters
  };
  for (const auto& [typed, canonical] : cases) EXPECT_EQ(Pairing::normalize(typed), canonical) << typed;
}

TEST(PairingMessageTest, EveryCaseComesBackFromItsJSON) {
  // One item with a value and one deleted, so the sync message below carries both kinds through
  // its JSON.
  SyncItem item{"note/1", std::string("{\"a\":1}"), stamp(5)};
  SyncItem gone{"wallet/0xabc", std::nullopt, stamp(6)};
  const std::vector<Pairing::Message> messages{
      Pairing::Hello{"D-1", "Phone", Pairing::Bytes(32, 7)},
      Pairing::Confirm{Pairing::Bytes(32, 9)},
      Pairing::Sync{stamp(4), {item, gone}},
      Pairing::Sync{std::nullopt, {}},
      Pairing::Unpair{},
  };
  for (const auto& message : messages) EXPECT_EQ(Pairing::decodeText(Pairing::encodeText(message)), message);

  EXPECT_EQ(Pairing::encode(Pairing::Unpair{}), Json::parse(R"({"unpair":{}})"));
  // A missing clock leaves its key out instead of writing null, though null is accepted when
  // reading.
  EXPECT_FALSE(Pairing::encode(Pairing::Sync{}).at("sync").contains("since"));
  EXPECT_EQ(Pairing::encode(Pairing::Confirm{{1, 2, 3}}).at("confirm").at("proof"), "AQID");
}

TEST(PairingMessageTest, OneCaseNameOrNone) {
  // Two known names, no name, and one unknown name. All three give the same error, because known
  // names are counted and the count must be one.
  const std::vector<std::string> refused{
      R"({"hello":{"device":"a","name":"b","key":""},"unpair":{}})",
      R"({})",
      R"({"goodbye":{}})",
  };
  for (const auto& text : refused) {
    try {
      Pairing::decodeText(text);
      ADD_FAILURE() << text;
    } catch (const DecodingError& error) {
      EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.") << text;
    }
  }
  // An unknown key beside the one known name isn't counted, and an absent or null clock both read
  // as none.
  EXPECT_EQ(Pairing::decodeText(R"({"sync":{"items":[]},"extra":{"x":1}})"), Pairing::Message(Pairing::Sync{}));
  EXPECT_EQ(Pairing::decodeText(R"({"sync":{"items":[],"since":null}})"), Pairing::Message(Pairing::Sync{}));
  EXPECT_EQ(Pairing::decodeText(R"({"unpair":{"why":"gone"}})"), Pairing::Message(Pairing::Unpair{}));

  // A missing field, bad base64, an incomplete clock, items that are no array, an unpair that is
  // no object, an array at the top and plain text all have to end in the same exception type.
  for (const std::string text : {R"({"hello":{"device":"a","name":"b"}})", R"({"confirm":{"proof":"not base64!"}})",
                                 R"({"sync":{"since":{"wall":1}}})", R"({"sync":{"items":{}}})", R"({"unpair":1})",
                                 R"([1])", R"(not json)"})
    EXPECT_THROW(Pairing::decodeText(text), DecodingError) << text;
}

TEST(PairingPeerTest, RecordJSONHoldsAThirtyTwoByteKey) {
  Pairing::Peer peer{"PHONE-ID", "Ana's phone", {}};
  // Each byte holds its own index, so a key that came back reordered or shifted would not compare
  // equal.
  for (std::size_t i = 0; i < peer.key.size(); ++i) peer.key[i] = static_cast<std::uint8_t>(i);
  const Json json = peer;
  EXPECT_EQ(json.size(), 3u);
  EXPECT_EQ(json.get<Pairing::Peer>(), peer);

  Json shortKey = json;
  // AQID is valid base64 for three bytes, so it is the length that gets refused here.
  shortKey["key"] = "AQID";
  EXPECT_THROW(shortKey.get<Pairing::Peer>(), DecodingError);
  Json noName = json;
  noName.erase("name");
  EXPECT_THROW(noName.get<Pairing::Peer>(), DecodingError);
}

TEST(PairingParametersTest, ThePreSharedKeyDependsOnTheSecretAlone) {
  Pairing::Key one{}, two{};
  // One byte of difference in the secret has to be enough to change the derived key.
  two[0] = 1;
  const auto a = Pairing::parameters(one);
  EXPECT_EQ(a.psk, Pairing::parameters(one).psk);
  EXPECT_NE(a.psk, Pairing::parameters(two).psk);
  EXPECT_NE(a.psk, one) << "the link never uses the pairing key itself";
  EXPECT_EQ(a.identity.size(), 9u);
  EXPECT_EQ(a.cipher, "PSK-AES128-GCM-SHA256");
}

struct Paired {
  Pairing::Peer onMac, onPhone;
};

// Runs a whole pairing and returns what each side stored about the other. The phone needs a thread
// of its own because each side waits for the other's messages. The link is declared before the
// future, whose destructor waits for the task, so the pipes outlive the phone's thread.
Paired pairBoth(const std::string& macCode, const std::string& phoneCode, const std::string& macDevice,
                const std::string& phoneDevice) {
  Link link;
  auto phone = std::async(std::launch::async,
                          [&] { return Pairing::pair(link.phone, false, phoneCode, phoneDevice, "Ana's phone"); });
  auto mac = Pairing::pair(link.mac, true, macCode, macDevice, "Vornacle on desk");
  return {mac, phone.get()};
}

TEST(PairingHandshakeTest, BothSidesDeriveOneKeyWhicheverIdentifierSortsFirst) {
  // The Mac's identifier sorts first, then last, then equals the phone's. Both sides must still
  // put the same inputs in the same order, or their keys would differ.
  const std::vector<std::pair<std::string, std::string>> devices{{"AAAA", "ZZZZ"}, {"ZZZZ", "AAAA"}, {"same", "same"}};
  for (const auto& [macDevice, phoneDevice] : devices) {
    const auto [onMac, onPhone] = pairBoth("7K3MPQRSTV", "7K3MPQRSTV", macDevice, phoneDevice);
    EXPECT_EQ(onMac.key, onPhone.key) << macDevice << " / " << phoneDevice;
    EXPECT_EQ(onMac.device, phoneDevice);
    EXPECT_EQ(onMac.name, "Ana's phone");
    EXPECT_EQ(onPhone.device, macDevice);
    EXPECT_EQ(onPhone.name, "Vornacle on desk");
  }
  // The code and the devices are the same both times, so the key can't depend on them alone.
  EXPECT_NE(pairBoth("C", "C", "a", "b").onMac.key, pairBoth("C", "C", "a", "b").onMac.key)
      << "every pairing makes fresh keys";
}

TEST(PairingHandshakeTest, ACodeOneCharacterOffFailsOnTheMacWhichProvesNothing) {
  Link link;
  auto phone = std::async(std::launch::async, [&] { return Pairing::pair(link.phone, false, "7K3MPQRSTV", "P", "Phone"); });
  // The codes differ in the last character, V against W. The phone proves itself first, so the Mac
  // sees the mismatch before it has given a proof of its own.
  expectFailure(Pairing::Failure::Case::badProof, [&] { Pairing::pair(link.mac, true, "7K3MPQRSTW", "M", "Mac"); });
  EXPECT_EQ(link.mac.sent(), 1u) << "only the hello: no confirm after a bad proof";
  // The phone is still waiting for the Mac's confirm. Without this close, get below would never
  // return.
  link.mac.close();
  expectFailure(Pairing::Failure::Case::closed, [&] { phone.get(); });
}

TEST(PairingHandshakeTest, AnythingButAHelloFirstIsUnexpectedAndAShortKeyRefused) {
  for (const Pairing::Message& first :
       std::vector<Pairing::Message>{Pairing::Sync{}, Pairing::Confirm{Pairing::Bytes(32)}, Pairing::Unpair{}}) {
    Link link;
    // Queued before the Mac starts, so the Mac finds its message at once and one thread is enough.
    link.phone.send(first);
    expectFailure(Pairing::Failure::Case::unexpected, [&] { Pairing::pair(link.mac, true, "C", "M", "Mac"); });
    EXPECT_EQ(link.mac.sent(), 0u) << "the Mac sends nothing before it has a hello";
  }
  Link link;
  // 31 bytes is one short of a key; this ends in a key error and not in a pairing failure.
  link.phone.send(Pairing::Hello{"P", "Phone", Pairing::Bytes(31, 1)});
  EXPECT_THROW(Pairing::pair(link.mac, true, "C", "M", "Mac"), Pairing::KeyError);
  // A key that gives no shared secret (the all-zero point) is refused the same way.
  Link zero;
  zero.phone.send(Pairing::Hello{"P", "Phone", Pairing::Bytes(32, 0)});
  EXPECT_THROW(Pairing::pair(zero.mac, true, "C", "M", "Mac"), Pairing::KeyError);
}

TEST(PairingSyncTest, TheMacAnswersASyncAndTakesAnUnpair) {
  Link link;
  std::vector<std::pair<std::vector<SyncItem>, std::optional<HLC>>> asked;
  // Records each request and gives one fixed item back, so the test sees both what reached the Mac
  // and what went to the phone.
  const Pairing::Answer answer = [&](const std::vector<SyncItem>& items, const std::optional<HLC>& since) {
    asked.emplace_back(items, since);
    return std::vector<SyncItem>{SyncItem{"stop/today", std::string("{}"), HLC{9, 0, "MAC"}}};
  };
  const SyncItem mine{"note/t", std::string("\"x\""), stamp(3)};
  // The phone sends its items and then blocks until the answer comes, so it runs beside the Mac.
  auto phone = std::async(std::launch::async, [&] { return Pairing::syncAsPhone(link.phone, {mine}, std::nullopt); });
  // Each call handles one message. It returns true after a sync, when more may follow, and false
  // after an unpair.
  EXPECT_TRUE(Pairing::serveAsMac(link.mac, answer));
  const auto back = phone.get();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].key, "stop/today");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, std::vector<SyncItem>{mine});
  // No clock arrives as no value, not as a stamp of zero.
  EXPECT_FALSE(asked[0].second.has_value());

  // With a clock: handed over as sent; the Mac's answer never carries one.
  link.phone.send(Pairing::Sync{stamp(8), {}});
  EXPECT_TRUE(Pairing::serveAsMac(link.mac, answer));
  EXPECT_EQ(asked.back().second, stamp(8));
  // This also takes the answer off the pipe. Left there, it would be the first thing the phone
  // reads in the last check below.
  EXPECT_EQ(std::get<Pairing::Sync>(link.phone.receive()).since, std::nullopt);

  const auto sentBefore = link.mac.sent();
  link.phone.send(Pairing::Unpair{});
  EXPECT_FALSE(Pairing::serveAsMac(link.mac, answer));
  EXPECT_EQ(link.mac.sent(), sentBefore) << "nothing is sent after an unpair";

  link.phone.send(Pairing::Hello{"P", "Phone", Pairing::Bytes(32, 1)});
  // Messages of the handshake have no place once the two sides are syncing.
  expectFailure(Pairing::Failure::Case::unexpected, [&] { Pairing::serveAsMac(link.mac, answer); });

  // The unpair is queued before the phone asks, so the phone reads it where it expects the Mac's
  // sync. The phone takes nothing but a sync as an answer here.
  link.mac.send(Pairing::Unpair{});
  expectFailure(Pairing::Failure::Case::unexpected, [&] { Pairing::syncAsPhone(link.phone, {}, std::nullopt); });
}

}  // namespace pairing_tests
}  // namespace
}  // namespace qx
