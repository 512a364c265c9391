/*
 * Builds the value that says where a local model server listens and which key it takes, and looks
 * for that key on this computer. The standard server joins the constant address with whatever
 * omlxKey finds, first in the environment, then in a settings file, and sends both through the
 * checking constructor. Malformed settings lead to no key, not to an exception. The loopback test
 * works on the address text alone, without a name lookup.
 */
#include "Coaching/LocalModelServer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "Foundation/AtomicFile.h"
#include "Foundation/HashCombine.h"
#include "Foundation/Http.h"

namespace qx {

LocalModelServer::LocalModelServer() : baseURL_(kDefaultURL) {}

LocalModelServer::LocalModelServer(std::string baseURL, std::optional<std::string> apiKey)
    : baseURL_(std::move(baseURL)), apiKey_(std::move(apiKey)) {
  if (!httpHostAndPath(baseURL_)) throw std::invalid_argument("a local model server needs an http or https address");
  // omlxKey can hand over an empty text from the settings file; turning it into none here makes
  // such a server equal to one built without a key.
  if (apiKey_ && apiKey_->empty()) apiKey_.reset();
}

const std::string& LocalModelServer::defaultURL() {
  static const std::string url(kDefaultURL);
  return url;
}

std::optional<std::filesystem::path> LocalModelServer::processHome() {
  auto home = Folders::processEnvironment()("HOME");
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home);
}

std::optional<std::string> LocalModelServer::omlxKey(const Folders::Environment& environment,
                                                     const std::optional<std::filesystem::path>& home) {
  // 1. The variable, when it holds something.
  if (auto key = environment("OMLX_API_KEY"); key && !key->empty()) return key;
  // 2. The server's settings file: a JSON object ...
  if (!home || home->empty()) return std::nullopt;
  std::optional<std::string> text;
  try {
    text = AtomicFile::read(*home / kSettingsFile, kSettingsReadLimit);
  } catch (const FileError&) {
    return std::nullopt;  // not a regular file, unreadable or too large: no key from it
  }
  if (!text) return std::nullopt;
  // The third argument turns parse exceptions off: bad JSON comes back as a discarded value,
  // tested next.
  auto settings = nlohmann::json::parse(*text, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return std::nullopt;
  // 3. ... whose "auth" object holds the key under "api_key".
  auto auth = settings.find("auth");
  if (auth == settings.end() || !auth->is_object()) return std::nullopt;
  auto key = auth->find("api_key");
  // get<std::string>() throws on another JSON type, so a number under this name has to stop here.
  if (key == auth->end() || !key->is_string()) return std::nullopt;
  return key->get<std::string>();
}

LocalModelServer LocalModelServer::standard(const Folders::Environment& environment,
                                            const std::optional<std::filesystem::path>& home) {
  return LocalModelServer(std::string(kDefaultURL), omlxKey(environment, home));
}

bool LocalModelServer::isLoopback(std::string_view url) {
  const auto parts = httpHostAndPath(url);
  if (!parts) return false;
  std::string host = parts->first;
  for (auto& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (host == "localhost" || host == "[::1]") return true;
  // 127.a.b.c, four decimal parts each 0 to 255.
  if (host.rfind("127.", 0) != 0) return false;
  int parts4 = 0;
  std::size_t at = 0;
  // The <= gives a trailing dot one more turn: in "127.0.0.1." the last piece is empty and the
  // host is refused. Without such a dot, the last turn moves at past the size and the loop ends.
  while (at <= host.size()) {
    const auto end = std::min(host.find('.', at), host.size());
    const auto piece = std::string_view(host).substr(at, end - at);
    // Three digits at most keep value at 999 or below, so it cannot overflow.
    if (piece.empty() || piece.size() > 3) return false;
    int value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts4;
    at = end + 1;
  }
  return parts4 == 4;
}

}  // namespace qx

std::size_t std::hash<qx::LocalModelServer>::operator()(const qx::LocalModelServer& server) const noexcept {
  std::size_t seed = std::hash<std::string>{}(server.baseURL());
  return qx::hashCombine(seed, std::hash<std::optional<std::string>>{}(server.apiKey()));
}
