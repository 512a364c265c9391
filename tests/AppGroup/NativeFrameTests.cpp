// The native-messaging frame: a 4-byte length in the machine's order, then the message.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AppGroup/NativeFrame.h"

namespace qx {
namespace {
namespace native_frame_tests {

using namespace std::string_literals;

// Checks that a message put behind its length by encode comes back whole from decode, and that a
// buffer too short for a frame gives nothing. decode returns the first message and the bytes after
// it, so a reader of a stream can hand that rest to the next call. The expected length bytes are
// written by hand, low byte first.
std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

TEST(NativeFrame, EncodeWritesTheLengthThenTheMessage) {
  // The s suffix keeps the zero bytes; as a plain literal the expected text would end at its first
  // zero and be empty.
  EXPECT_EQ(NativeFrame::encode(""), "\0\0\0\0"s);
  EXPECT_EQ(NativeFrame::encode("hello"), "\x05\0\0\0hello"s);
  const std::string large(300, 'x');
  // 300 is 0x012c, so 0x2c comes first and 0x01 second; the 5 above fills one byte only.
  EXPECT_EQ(NativeFrame::encode(large), bytes({0x2c, 0x01, 0, 0}) + large) << "little-endian length";
  EXPECT_EQ(NativeFrame::maxOut, 1'048'576u);
}

TEST(NativeFrame, DecodeWaitsForAWholeFrame) {
  for (const std::string& shortBuffer : {""s, "\x05"s, "\x05\0"s, "\x05\0\0"s})
    EXPECT_EQ(NativeFrame::decode(shortBuffer), std::nullopt) << shortBuffer.size() << " bytes";
  EXPECT_EQ(NativeFrame::decode("\x05\0\0\0hell"s), std::nullopt) << "one byte short";

  // A length near 2^32 with a little after it keeps waiting, however much is appended below it.
  std::string huge = bytes({0xff, 0xff, 0xff, 0xff}) + "abc";
  // Adding the 4 prefix bytes to 4,294,967,295 in 32 bits would wrap to 3, and this 7-byte buffer
  // would pass for a whole frame.
  EXPECT_EQ(NativeFrame::decode(huge), std::nullopt);
  huge += std::string(1 << 16, 'z');
  EXPECT_EQ(NativeFrame::decode(huge), std::nullopt);
}

TEST(NativeFrame, DecodeCutsTheFirstFrameAndKeepsTheRest) {
  auto one = NativeFrame::decode("\x05\0\0\0hello"s);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->message, "hello");
  EXPECT_EQ(one->rest, "");

  const std::string two = NativeFrame::encode(R"({"type":"status"})") + NativeFrame::encode("{}");
  auto first = NativeFrame::decode(two);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, R"({"type":"status"})");
  EXPECT_EQ(first->rest, NativeFrame::encode("{}"));
  auto second = NativeFrame::decode(first->rest);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->message, "{}");
  EXPECT_EQ(second->rest, "");
  // An empty rest is no frame at all, unlike four zero bytes, which are a whole frame with an
  // empty message.
  EXPECT_EQ(NativeFrame::decode(second->rest), std::nullopt);

  auto partial = NativeFrame::decode(NativeFrame::encode("ab") + "\x07\0"s);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->message, "ab");
  EXPECT_EQ(partial->rest, "\x07\0"s) << "the start of the next frame stays for the caller";

  auto empty = NativeFrame::decode("\0\0\0\0"s);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->message, "");
  EXPECT_EQ(empty->rest, "");
}

TEST(NativeFrame, ASliceDecodesLikeACopyOfIt) {
  // A decoder that went back to the start of the storage would take the 4 letters of junk for the
  // length.
  const std::string stream = "junk" + NativeFrame::encode("first") + NativeFrame::encode("second") + "\x03"s;
  const std::string_view slice = std::string_view(stream).substr(4);
  const std::string copy(slice);

  const auto fromSlice = NativeFrame::decode(slice);
  const auto fromCopy = NativeFrame::decode(copy);
  ASSERT_TRUE(fromSlice);
  ASSERT_TRUE(fromCopy);
  EXPECT_EQ(fromSlice->message, "first");
  EXPECT_EQ(fromSlice->message, fromCopy->message);
  EXPECT_EQ(fromSlice->rest, fromCopy->rest);
  EXPECT_EQ(fromSlice->rest, NativeFrame::encode("second") + "\x03"s);

  // Round trip of a message holding every byte value, zero bytes included.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const auto back = NativeFrame::decode(NativeFrame::encode(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->message, all);
}

}  // namespace native_frame_tests
}  // namespace
}  // namespace qx
