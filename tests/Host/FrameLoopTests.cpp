#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FrameLoop.h"
#include "Host/Pipes.h"

namespace {

using namespace qx;
using namespace qx::test;

/// The loop served on its own thread over two pipes, with a handler that records each message
/// and answers "re:" and the message (or what `answer` gives). Unless `drain` is off, a
/// second thread collects everything written (the test then reads the output itself).
class Served {
 public:
  explicit Served(std::function<std::string(std::string_view)> answer = {}, std::size_t limit = host::maxIn,
                  bool drain = true)
      : answer_(std::move(answer)) {
    loop_ = std::thread([this, limit] {
      status_ = host::serve(input.read, output.write, [this](std::string_view message) {
        {
          std::lock_guard lock(mutex_);
          messages_.emplace_back(message);
        }
        return answer_ ? answer_(message) : "re:" + std::string(message);
      }, limit);
      output.closeWrite();
    });
    if (drain) reader_ = std::thread([this] { written_ = readAll(output.read); });
  }
  ~Served() {
    input.closeWrite();
    if (loop_.joinable()) loop_.join();
    if (reader_.joinable()) reader_.join();
  }

  void send(std::string_view bytes) { ASSERT_TRUE(writeBytes(input.write, bytes)); }
  /// Ends the input and waits for the loop; its exit status.
  int finish() {
    input.closeWrite();
    loop_.join();
    if (reader_.joinable()) reader_.join();
    return status_;
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  const std::string& written() const { return written_; }

  Pipe input, output;

 private:
  std::function<std::string(std::string_view)> answer_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::thread loop_, reader_;
  int status_ = -1;
  std::string written_;
};

TEST(HostFrames, TwoFramesInOneWriteAreAnsweredInOrderWithoutMoreInput) {
  Served served({}, host::maxIn, /*drain=*/false);
  served.send(frameOf(R"({"type":"status"})") + frameOf(R"({"type":"check"})"));
  // Both replies come before the input ends: the second frame was not left waiting for a read.
  std::string replies;
  char chunk[256];
  while (bodiesOf(replies).size() < 2) {
    const ssize_t n = ::read(served.output.read, chunk, sizeof chunk);
    ASSERT_GT(n, 0);
    replies.append(chunk, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(bodiesOf(replies), (std::vector<std::string>{R"(re:{"type":"status"})", R"(re:{"type":"check"})"}));
  EXPECT_EQ(served.finish(), 0);
}

TEST(HostFrames, FrameSplitAcrossWritesIsHandledOnceWhole) {
  const std::string body = R"({"type":"look","url":"https://example.org/token"})";
  const std::string frame = frameOf(body) + frameOf("{}");
  // Cuts inside the length field, inside the body, and between two frames' length bytes.
  for (const std::vector<std::size_t>& cuts :
       {std::vector<std::size_t>{2, 3, 9, 30}, std::vector<std::size_t>{1, 2, 3, 4}, std::vector<std::size_t>{4 + body.size() + 2}}) {
    SCOPED_TRACE(::testing::PrintToString(cuts));
    Served served;
    std::size_t at = 0;
    for (const auto cut : cuts) {
      served.send(std::string_view(frame).substr(at, cut - at));
      at = cut;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    served.send(std::string_view(frame).substr(at));
    EXPECT_EQ(served.finish(), 0);
    EXPECT_EQ(served.messages(), (std::vector<std::string>{body, "{}"}));
    EXPECT_EQ(bodiesOf(served.written()), (std::vector<std::string>{"re:" + body, "re:{}"}));
  }
}

TEST(HostFrames, EndOfInputEndsTheHostWithStatusZero) {
  {
    Served served;
    EXPECT_EQ(served.finish(), 0) << "no byte at all";
    EXPECT_EQ(served.written(), "");
  }
  {
    Served served;
    served.send(frameOf("{}") + frameOf(R"({"type":"status"})").substr(0, 9));
    EXPECT_EQ(served.finish(), 0) << "in the middle of the second frame";
    EXPECT_EQ(served.messages(), std::vector<std::string>{"{}"});
    EXPECT_EQ(bodiesOf(served.written()), std::vector<std::string>{"re:{}"}) << "the partial frame gets no reply";
  }
  {
    Served served;
    served.send(std::string("\x05\x00", 2));
    EXPECT_EQ(served.finish(), 0) << "inside the length field";
    EXPECT_TRUE(served.messages().empty());
  }
}

TEST(HostFrames, EmptyFrameReachesTheHandler) {
  Served served;
  served.send(frameOf("") + frameOf("x"));
  EXPECT_EQ(served.finish(), 0);
  EXPECT_EQ(served.messages(), (std::vector<std::string>{"", "x"}));
  EXPECT_EQ(bodiesOf(served.written()), (std::vector<std::string>{"re:", "re:x"}));
}

TEST(HostFrames, ReplyOfMoreThanOneMebibyteIsReplacedByNotOk) {
  Served served([](std::string_view message) { return std::string(std::stoul(std::string(message)), 'a'); });
  served.send(frameOf("1048576") + frameOf("1048577") + frameOf("0"));
  EXPECT_EQ(served.finish(), 0);
  const auto bodies = bodiesOf(served.written());
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], std::string(1'048'576, 'a')) << "exactly the limit goes out unchanged";
  EXPECT_EQ(bodies[1], R"({"ok":false})");
  EXPECT_EQ(bodies[2], "");
  // The stand-in's frame is the 12-byte body with its length.
  EXPECT_EQ(served.written().substr(4 + 1'048'576, 16), frameOf(R"({"ok":false})"));
}

TEST(HostFrames, FrameAnnouncingMoreThanTheCapEndsTheHostUnanswered) {
  {
    Served served({}, 16);
    served.send(frameOf(std::string(16, 'x')) + frameOf(std::string(17, 'y')) + frameOf("z"));
    EXPECT_EQ(served.finish(), 0);
    EXPECT_EQ(served.messages(), std::vector<std::string>{std::string(16, 'x')}) << "the cap itself is taken";
  }
  {
    // The program's cap, 64 MiB: the length alone is enough to stop; nothing is buffered.
    Served served;
    const auto over = static_cast<std::uint32_t>(host::maxIn + 1);
    served.send(std::string{static_cast<char>(over & 0xff), static_cast<char>((over >> 8) & 0xff),
                            static_cast<char>((over >> 16) & 0xff), static_cast<char>((over >> 24) & 0xff)});
    served.send("partial");
    EXPECT_EQ(served.finish(), 0);
    EXPECT_TRUE(served.messages().empty());
    EXPECT_EQ(served.written(), "");
  }
}

TEST(HostFrames, BrowserGoneWhileReplyingEndsTheHostWithStatusZero) {
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  Pipe input, output;
  output.closeRead();
  ASSERT_TRUE(writeBytes(input.write, frameOf("{}")));
  input.closeWrite();
  int calls = 0;
  EXPECT_EQ(host::serve(input.read, output.write, [&](std::string_view) { return std::string(++calls, 'r'); }), 0);
  EXPECT_EQ(calls, 1);
  std::signal(SIGPIPE, previous);
}

TEST(HostFrames, WriteErrorOtherThanAGoneReaderIsAFailure) {
  Pipe input;
  ASSERT_TRUE(writeBytes(input.write, frameOf("{}")));
  input.closeWrite();
  // Standard input opened for reading only: a reply cannot be written to it.
  Pipe unwritable;
  EXPECT_EQ(host::serve(input.read, unwritable.read, [](std::string_view) { return std::string("r"); }), 1);
}

}  // namespace
