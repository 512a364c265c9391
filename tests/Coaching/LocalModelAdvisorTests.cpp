/*
 * Runs the local model client against an HTTP server started inside the test and checks both the
 * requests it sends and what it makes of the replies. Replies are set up per path, either one to
 * repeat or a script to play in order, and the recorded requests are read back afterwards. The
 * chat tests follow one exchange of at most three tries: an unusable reply is sent back with a
 * request to repair it, a first 400 drops the structured output, and other failures end the
 * exchange. The last tests need no server, as they cover text decoding and the loopback check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Coaching/Coach.h"
#include "Coaching/LocalModelAdvisor.h"
#include "support/FixtureServer.h"

namespace qx {
namespace {
namespace local_model_advisor_tests {

using Json = nlohmann::json;
using test::FixtureReply;
using test::FixtureServer;

// Strengths and leaks are empty but one rule is filled in, so a test can tell this answer from a
// default-constructed one.
const char* const kAnswerJSON =
    R"({"headline":"H","summary":"S","strengths":[],"leaks":[],"rules":[{"rule":"R","why":"W"}],"experiment":"X"})";

/// A chat-completions reply whose message content is `content`, as such servers send it.
FixtureReply chatReply(const std::string& content) {
  const Json body{{"id", "chatcmpl-7"},
                  {"object", "chat.completion"},
                  {"created", 1'738'314'300},
                  {"model", "Qwen3.8-27B-8bit"},
                  {"choices", Json::array({Json{{"index", 0},
                                                {"message", {{"role", "assistant"}, {"content", content}}},
                                                {"finish_reason", "stop"}}})},
                  {"usage", {{"prompt_tokens", 5120}, {"completion_tokens", 812}, {"total_tokens", 5932}}}};
  return FixtureReply::json(body.dump());
}

FixtureReply modelList(const std::vector<std::string>& ids, int status = 200) {
  // Starts as an explicit array because a default Json is null; without this, an empty list of ids
  // would be sent as null and not as [].
  Json data = Json::array();
  for (const auto& id : ids) data.push_back(Json{{"id", id}, {"object", "model"}, {"owned_by", "omlx"}});
  return FixtureReply::json(Json{{"object", "list"}, {"data", data}}.dump(), status);
}

// Holds a server and fixed chat arguments, so that tests differ just in the replies they set up
// and the key they pass. GoogleTest builds a new fixture object for each test, so recorded
// requests don't carry over between tests, but they do pile up within one until clearRequests.
class LocalModelTests : public ::testing::Test {
 protected:
  LocalModelServer server(std::optional<std::string> key = std::nullopt) const {
    return LocalModelServer(fixture_.baseURL() + "/v1", std::move(key));
  }
  Coaching chat(const LocalModelServer& on) const {
    return LocalModelAdvisor::chat(on, "Qwen3.8-27B-8bit", "The instructions.", "The record.", Coach::answerSchema());
  }
  // Returns the caught error by value so that a test can check both its kind and its text. If the
  // chat succeeds, the failure is recorded and a placeholder is returned; an exception of another
  // type passes through and fails the test.
  CoachError chatError(const LocalModelServer& on) const {
    try {
      chat(on);
    } catch (const CoachError& error) {
      return error;
    }
    ADD_FAILURE() << "no CoachError";
    return CoachError::failed("");
  }

  FixtureServer fixture_;
};

TEST_F(LocalModelTests, TheProbeAsksForModelsAndPrefersTheKnownOne) {
  struct Case {
    FixtureReply reply;
    std::optional<std::string> model;
  };
  // Entries without a text id are passed over, so an entry with no id and one with the number 7
  // leave "second". Data that isn't an array of objects, or a body that isn't JSON, means no model
  // and not an exception.
  const std::vector<Case> cases = {
      {modelList({"llama-4", "Qwen3.8-27B-8bit", "mistral"}), "Qwen3.8-27B-8bit"},
      {modelList({"llama-4", "mistral"}), "llama-4"},
      {modelList({}), std::nullopt},
      {modelList({"llama-4"}, 401), "llama-4"},  // the status is not looked at
      {FixtureReply::json(R"({"data":[{"object":"model"},{"id":7},{"id":"second"}]})"), "second"},
      {FixtureReply::json(R"({"data":["llama-4"]})"), std::nullopt},
      {FixtureReply::json(R"({"data":{"id":"llama-4"}})"), std::nullopt},
      {FixtureReply::json("<html>not found</html>", 404), std::nullopt},
  };
  for (std::size_t index = 0; index < cases.size(); ++index) {
    // Replaces the reply for the same path before each probe, so the cases run in turn against one
    // server.
    fixture_.reply("/v1/models", cases[index].reply);
    EXPECT_EQ(LocalModelAdvisor::available(server()), cases[index].model) << "case " << index;
  }
  const auto requests = fixture_.requests("/v1/models");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().method, "GET");
  EXPECT_FALSE(requests.front().headers.contains("authorization"));
  EXPECT_FALSE(requests.front().headers.contains("user-agent"));

  LocalModelAdvisor::available(server("k-123"));
  EXPECT_EQ(fixture_.requests("/v1/models").back().headers.at("authorization"), "Bearer k-123");
  // An empty key counts as no key, so the header is left out instead of being sent as a bare
  // "Bearer ".
  LocalModelAdvisor::available(LocalModelServer(fixture_.baseURL() + "/v1", ""));
  EXPECT_FALSE(fixture_.requests("/v1/models").back().headers.contains("authorization"));
}

TEST(LocalModelProbeTests, AServerThatIsNotThereGivesNone) {
  std::string url;
  {
    // The inner block ends the server's life before the probe runs, while the string outside keeps
    // its address. A refused connection has to come back as no model, not as an exception.
    FixtureServer gone;
    url = gone.baseURL() + "/v1";
  }
  EXPECT_EQ(LocalModelAdvisor::available(LocalModelServer(url)), std::nullopt);
}

TEST_F(LocalModelTests, AValidFirstReplyIsTheAnswer) {
  // The JSON sits inside prose and a code fence. It is still accepted on the first try, because
  // decoding takes the text from the first opening brace through the last closing one.
  fixture_.reply("/v1/chat/completions", chatReply(std::string("Here it is:\n```json\n") + kAnswerJSON + "\n```"));
  EXPECT_EQ(chat(server("k-9")).rules, (std::vector<Coaching::Rule>{{"R", "W"}}));
  const auto requests = fixture_.requests("/v1/chat/completions");
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer k-9");
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
  const auto body = Json::parse(requests[0].body);
  EXPECT_EQ(body.at("model"), "Qwen3.8-27B-8bit");
  EXPECT_EQ(body.at("max_tokens"), 16000);
  // An exact comparison works here because the JSON library writes a double so that it parses back
  // to the same value.
  EXPECT_EQ(body.at("temperature"), 0.3);
  EXPECT_EQ(body.at("response_format"),
            (Json{{"type", "json_schema"},
                  {"json_schema", {{"name", "coaching"}, {"schema", Coach::answerSchema()}, {"strict", true}}}}));
  ASSERT_EQ(body.at("messages").size(), 2U);
  // The schema goes out twice, in response_format and as text in the system message, so it is
  // still in the conversation when a 400 makes the client drop response_format.
  EXPECT_EQ(body.at("messages")[0],
            (Json{{"role", "system"},
                  {"content", "The instructions.\n\nReply with only one JSON object that agrees with this schema:\n" +
                                  Coach::answerSchema().dump()}}));
  EXPECT_EQ(body.at("messages")[1], (Json{{"role", "user"}, {"content", "The record."}}));
}

TEST_F(LocalModelTests, AnInvalidReplyIsRepairedInTheSameConversation) {
  fixture_.script("/v1/chat/completions", {chatReply("I think you trade well."), chatReply(kAnswerJSON)});
  EXPECT_EQ(chat(server()).headline, "H");
  const auto requests = fixture_.requests("/v1/chat/completions");
  ASSERT_EQ(requests.size(), 2U);
  const auto messages = Json::parse(requests[1].body).at("messages");
  // The four messages are the system and user texts, the rejected reply and the request to repair
  // it. The model sees its own mistake, together with the reason that decoding gave.
  ASSERT_EQ(messages.size(), 4U);
  EXPECT_EQ(messages[2], (Json{{"role", "assistant"}, {"content", "I think you trade well."}}));
  EXPECT_EQ(messages[3].at("role"), "user");
  EXPECT_EQ(messages[3].at("content"),
            "That reply is not one JSON object that agrees with the schema (Can't read the response: no JSON object in "
            "response). Reply again with only the JSON object.");
  // An unusable text doesn't switch off structured output; that takes a 400.
  EXPECT_TRUE(Json::parse(requests[1].body).contains("response_format"));
}

TEST_F(LocalModelTests, ThreeInvalidRepliesEndTheExchange) {
  // Three different ways to be unusable: no braces, valid JSON with required keys missing, and a
  // closing brace ahead of the opening one. All three count as tries.
  fixture_.script("/v1/chat/completions", {chatReply("no"), chatReply(R"({"headline":"H"})"), chatReply("}{")});
  const auto error = chatError(server());
  EXPECT_EQ(error.kind(), CoachError::Case::unreadable);
  EXPECT_STREQ(error.what(), "Can't read the response: the local model didn't return valid JSON after 3 tries");
  const auto requests = fixture_.requests("/v1/chat/completions");
  ASSERT_EQ(requests.size(), 3U);
  // Each failed try adds two messages, so the requests carry 2, 4 and then 6.
  EXPECT_EQ(Json::parse(requests[2].body).at("messages").size(), 6U);
  // A reply without choices counts as an empty text.
  fixture_.clearRequests();
  fixture_.reply("/v1/chat/completions", FixtureReply::json(R"({"object":"chat.completion","choices":[]})"));
  EXPECT_EQ(chatError(server()).kind(), CoachError::Case::unreadable);
  // The empty text goes through the same repair loop, so it too uses up all three tries.
  EXPECT_EQ(fixture_.requests("/v1/chat/completions").size(), 3U);
}

TEST_F(LocalModelTests, A400DropsStructuredOutputAndOtherStatusesFail) {
  // The 400 is answered by a new request without response_format; the 500 that follows ends the
  // exchange at once, with the message taken from the error object.
  fixture_.script("/v1/chat/completions",
                  {FixtureReply::json(R"({"error":{"message":"response_format is not supported","type":"invalid_request_error"}})", 400),
                   FixtureReply::json(R"({"error":{"message":"model crashed","type":"server_error"}})", 500)});
  const auto error = chatError(server());
  EXPECT_EQ(error.kind(), CoachError::Case::failed);
  EXPECT_STREQ(error.what(), "Local model: HTTP 500 model crashed");
  const auto requests = fixture_.requests("/v1/chat/completions");
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_TRUE(Json::parse(requests[0].body).contains("response_format"));
  EXPECT_FALSE(Json::parse(requests[1].body).contains("response_format"));
  // The 400 brought no model text, so nothing is added to the conversation and the second request
  // has the same two messages as the first.
  EXPECT_EQ(Json::parse(requests[1].body).at("messages").size(), 2U);

  // Without an error object the message is the start of the body; a second 400 is a failure.
  fixture_.clearRequests();
  FixtureReply text;
  text.status = 400;
  text.contentType = "text/plain";
  // Longer than the limit on purpose: of the 400 characters, the first 300 reach the error
  // message.
  text.body = std::string(400, 'b');
  fixture_.reply("/v1/chat/completions", text);
  EXPECT_EQ(std::string(chatError(server()).what()), "Local model: HTTP 400 " + std::string(300, 'b'));
  // The second request already went out without response_format, so another 400 leaves nothing to
  // drop and the exchange stops before a third try.
  EXPECT_EQ(fixture_.requests("/v1/chat/completions").size(), 2U);

  // A 400 after two invalid replies is the third try.
  fixture_.clearRequests();
  // A 400 uses up a try as well. Here it falls on the last one, so there is no new request without
  // response_format, and the result is the unreadable error and not an HTTP 400 failure.
  fixture_.script("/v1/chat/completions", {chatReply("no"), chatReply("no"), FixtureReply::json("{}", 400)});
  EXPECT_STREQ(chatError(server()).what(),
               "Can't read the response: the local model didn't return valid JSON after 3 tries");
}

TEST(LocalModelDecodeTests, TheFirstBraceThroughTheLast) {
  EXPECT_EQ(LocalModelAdvisor::decode(std::string("Sure! ") + kAnswerJSON + " Hope this helps.").experiment, "X");
  // In "}{" the first opening brace is at index 1 and the last closing one at index 0, so there is
  // no span to parse, just as with no braces at all.
  for (const char* text : {"", "no braces", "} before {", "}{"}) {
    try {
      LocalModelAdvisor::decode(text);
      ADD_FAILURE() << text;
    } catch (const CoachError& error) {
      EXPECT_STREQ(error.what(), "Can't read the response: no JSON object in response") << text;
    }
  }
  // These do have a span, so the error must give another reason. For "{} and {}" the span is the
  // whole text, which is not one JSON value.
  for (const char* text : {"{not json}", R"({"headline":"H"})", "{} and {}"}) {
    try {
      LocalModelAdvisor::decode(text);
      ADD_FAILURE() << text;
    } catch (const CoachError& error) {
      EXPECT_EQ(error.kind(), CoachError::Case::unreadable) << text;
      EXPECT_NE(std::string(error.what()), "Can't read the response: no JSON object in response") << text;
    }
  }
}

TEST(LocalModelServerKeyTests, OnlyThisComputerIsLoopback) {
  // The host decides, whatever its letter case, the port or the scheme, and the whole 127.x.x.x
  // range counts, as does the bracketed IPv6 address.
  for (const char* url : {"http://127.0.0.1:8000/v1", "http://localhost:8000/v1", "http://LOCALHOST/v1",
                          "http://127.1.2.3/v1", "http://[::1]:8000/v1", "https://127.0.0.1/v1"})
    EXPECT_TRUE(LocalModelServer::isLoopback(url)) << url;
  for (const char* url : {"http://10.0.0.2:8000/v1", "http://127.0.0.1.evil.example/v1", "http://localhost.example/v1",
                          "http://128.0.0.1/v1", "https://models.example/v1", "http://127.0.0.256/v1", "not a url"})
    EXPECT_FALSE(LocalModelServer::isLoopback(url)) << url;
}

}  // namespace local_model_advisor_tests
}  // namespace
}  // namespace qx
