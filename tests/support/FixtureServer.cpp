/*
 * Runs an httplib server on a background thread and turns each incoming call into a
 * FixtureRequest, which answer() records and matches by path to a handler or a script. The reply
 * then goes back through the lambda in the constructor, which also applies its delay. Tests and
 * server threads share the scripts, handlers, request log and stop flag, all guarded by one mutex.
 * Destruction wakes delayed replies first, then stops the server and joins its thread.
 */
#include "support/FixtureServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

namespace qx::test {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns '+' into a space and "%41" into 'A'. An escape that is cut short or has a non-hex digit is
// kept as written, so "100%" stays "100%".
std::string decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

/// Query items from the raw request target, keeping the client's order (the library's own
/// parameter map sorts them).
std::vector<std::pair<std::string, std::string>> queryOf(std::string_view target) {
  std::vector<std::pair<std::string, std::string>> items;
  auto mark = target.find('?');
  if (mark == std::string_view::npos) return items;
  std::string_view rest = target.substr(mark + 1);
  // Splits on '&' and then on the first '=' only: "a=1&b&c=x=y" gives (a, 1), (b, empty) and (c,
  // x=y). Empty items, as in "a=1&&b=2", are dropped, and repeated names are all kept.
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view item = rest.substr(0, amp);
    if (!item.empty()) {
      auto eq = item.find('=');
      if (eq == std::string_view::npos) {
        items.emplace_back(decode(item), "");
      } else {
        items.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
      }
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return items;
}

}  // namespace

std::string FixtureRequest::param(const std::string& name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return "";
}

// Tells an absent item from one with an empty value, which param() reports alike.
bool FixtureRequest::hasParam(const std::string& name) const {
  for (const auto& item : query) {
    if (item.first == name) return true;
  }
  return false;
}

std::vector<std::string> FixtureRequest::paramNames() const {
  std::vector<std::string> names;
  for (const auto& item : query) names.push_back(item.first);
  return names;
}

struct FixtureServer::Impl {
  httplib::Server server;
};

FixtureServer::FixtureServer(int port) : impl_(std::make_unique<Impl>()) {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    FixtureRequest request;
    request.method = req.method;
    request.path = req.path;
    request.query = queryOf(req.target);
    request.body = req.body;
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      // emplace keeps the first value when a header name comes more than once.
      request.headers.emplace(lower, value);
    }
    FixtureReply reply = answer(request);
    // The request is already recorded by now, so a test can see it while its reply is still held
    // back. A server that stops during the delay answers 503 in place of the scripted reply.
    if (reply.delaySeconds > 0 && !waitOrStop(reply.delaySeconds)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.contentType.c_str());
  };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
  if (port > 0) {
    port_ = impl_->server.bind_to_port("127.0.0.1", port) ? port : 0;
  } else {
    port_ = impl_->server.bind_to_any_port("127.0.0.1");
  }
  // Both ways of binding report failure as a value that is not positive, so one check covers them.
  if (port_ <= 0) throw std::runtime_error("fixture server could not bind 127.0.0.1");
  // The socket is bound before the thread starts, so port_ is settled by then; the loop below
  // holds the constructor until the server reports that it is running.
  thread_ = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a handler about to wait in waitOrStop() cannot miss the change.
    // Without the wake-up, shutdown could last as long as the longest pending delay.
    stopped_ = true;
  }
  stopping_.notify_all();
  impl_->server.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FixtureServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FixtureServer::script(const std::string& path, std::vector<FixtureReply> replies) {
  std::lock_guard lock(mutex_);
  scripts_[path] = std::move(replies);
  // Restarts the sequence, so scripting a path again begins at its first new reply. The handler
  // has to go because answer() looks at handlers before scripts.
  served_[path] = 0;
  handlers_.erase(path);
}

void FixtureServer::handle(const std::string& path, std::function<FixtureReply(const FixtureRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
  scripts_.erase(path);
}

std::vector<FixtureRequest> FixtureServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FixtureRequest> FixtureServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<FixtureRequest> out;
  for (const auto& request : requests_) {
    if (request.path == path) out.push_back(request);
  }
  return out;
}

void FixtureServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

FixtureReply FixtureServer::answer(const FixtureRequest& request) {
  std::function<FixtureReply(const FixtureRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto found = handlers_.find(request.path); found != handlers_.end()) {
      handler = found->second;
    } else if (auto script = scripts_.find(request.path); script != scripts_.end() && !script->second.empty()) {
      // The index counts requests and is clamped to the last reply: with two replies, requests one
      // to four get the first, second, second and second. An empty script never gets here and
      // falls to the 404.
      size_t& index = served_[request.path];
      FixtureReply reply = script->second[std::min(index, script->second.size() - 1)];
      ++index;
      return reply;
    } else {
      return FixtureReply::json(R"({"error":"no fixture for this path"})", 404);
    }
  }
  // Called without the lock, so a handler may inspect the server.
  return handler(request);
}

// True when the whole delay passed, false when the server is stopping, at once if it already was.
// The mutex is released during the wait, so other requests are still answered, and the predicate
// ignores spurious wake-ups.
bool FixtureServer::waitOrStop(double seconds) {
  std::unique_lock lock(mutex_);
  return !stopping_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
}

}  // namespace qx::test
