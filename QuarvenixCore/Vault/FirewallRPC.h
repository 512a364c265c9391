#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "Foundation/Http.h"

namespace qx {

/// The failure of every vault client operation; `what()` is the text the user sees.
class FirewallFailure : public std::exception {
 public:
  enum class Case { node, refused, failed, notLanded, networkNotAllowed, noPool, policyChanged };

  static FirewallFailure node(std::string text) { return {Case::node, std::move(text)}; }
  static FirewallFailure refused(std::string text) { return {Case::refused, std::move(text)}; }
  static FirewallFailure failed(std::string text) { return {Case::failed, std::move(text)}; }
  static FirewallFailure notLanded(std::string id) { return {Case::notLanded, std::move(id)}; }
  static FirewallFailure networkNotAllowed() { return {Case::networkNotAllowed, {}}; }
  static FirewallFailure noPool() { return {Case::noPool, {}}; }
  static FirewallFailure policyChanged() { return {Case::policyChanged, {}}; }

  Case kind() const { return case_; }
  /// What the node said, the reason, or the transaction id; empty for the cases without one.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return description_.c_str(); }

  bool operator==(const FirewallFailure& other) const { return case_ == other.case_ && text_ == other.text_; }

 private:
  FirewallFailure(Case kind, std::string text);
  Case case_;
  std::string text_;
  std::string description_;
};

/// A vault client's node: one JSON-RPC routine over the one HTTP client.
struct FirewallRPC {
  std::string url;
  std::shared_ptr<const HttpClient> session;

  /// The most bytes a vault node's reply may hold: the largest reply a vault read asks for
  /// (an account, a block header) is a few kilobytes.
  static constexpr std::size_t maxReplyBytes = std::size_t{4} << 20;
  /// The session vault clients share: the system's settings with the reply cap above.
  static std::shared_ptr<const HttpClient> defaultSession();

  /// One POST of {"jsonrpc","id","method","params"} with the caller's time-out, never
  /// retried, the HTTP status not looked at. Returns "result" (null when absent). Throws
  /// FirewallFailure: node for a transfer failure (libcurl's text of it, never the URL), a reply that is no JSON object ("unreadable
  /// reply to " and the method) or an error object; refused with the vault error's name when
  /// the error's data starts with a known selector.
  nlohmann::json call(std::string_view method, const nlohmann::json& params, double timeoutSeconds) const;

  /// The vault contract's error names by their 4-byte custom-error selectors.
  static const std::map<std::array<std::uint8_t, 4>, std::string>& knownErrors();
};

}  // namespace qx
