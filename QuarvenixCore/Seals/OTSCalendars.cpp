#include "Seals/OTSCalendars.h"

#include <openssl/sha.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <set>
#include <thread>

#include "Foundation/AsciiText.h"
#include "Foundation/Hex.h"

namespace qx::OTS {
namespace {

constexpr std::string_view kOtsAccept = "application/vnd.opentimestamps.v1";
constexpr std::string_view kOtsUserAgent = "quarvenix";

/// The reply's body when it is one a calendar would send a proof in; none for a transport
/// failure, a status other than 200 (a redirect included: it is never taken) or a body over
/// the limit.
std::optional<std::string> calendarBody(const HttpClient& session, HttpRequest request) {
  try {
    HttpResponse response = session.send(request);
    if (response.status != 200 || response.body.size() > replyLimit) return std::nullopt;
    return std::move(response.body);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

HttpRequest calendarRequest(std::string url, double timeoutSeconds) {
  HttpRequest request;
  request.url = std::move(url);
  request.headers = {{"Accept", std::string(kOtsAccept)}, {"User-Agent", std::string(kOtsUserAgent)}};
  request.timeoutSeconds = timeoutSeconds;
  request.followRedirects = false;
  // A calendar's answer is a few hundred bytes: one that goes on past the limit is cut off
  // as it comes, never read whole first.
  request.maxReplyBytes = replyLimit;
  return request;
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// One calendar's proof of the commitment, or none.
std::optional<Timestamp> submit(const std::string& calendar, const Bytes& commitment, const HttpClient& session,
                                double timeoutSeconds) {
  HttpRequest request = calendarRequest(withPathComponent(calendar, "digest"), timeoutSeconds);
  request.method = "POST";
  request.body.assign(commitment.begin(), commitment.end());
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  const auto body = calendarBody(session, std::move(request));
  if (!body) return std::nullopt;
  try {
    return Timestamp::parse(bytesOf(*body), commitment);
  } catch (const Failure&) {
    return std::nullopt;
  }
}

/// Whether an upgrade may ask the calendar at `uri`: https exactly, and a host, as the URL
/// parser reads it, under one of the allowed suffixes.
bool mayAsk(const std::string& uri, const std::vector<std::string>& allowedHosts) {
  if (!uri.starts_with("https://")) return false;
  const auto parts = httpHostAndPath(uri);
  if (!parts) return false;
  const std::string host = asciiLowered(parts->first);
  for (const auto& suffix : allowedHosts) {
    const std::string wanted = asciiLowered(suffix);
    if (!wanted.empty() && host.size() > wanted.size() && host.ends_with(wanted)) return true;
  }
  return false;
}

std::set<Attestation> attestationSet(const Timestamp& proof) {
  std::set<Attestation> out;
  for (auto& entry : proof.all()) out.insert(std::move(entry.second));
  return out;
}

/// The nodes on the longest path from `proof` down to an attestation, `proof` included.
int proofDepth(const Timestamp& proof) {
  int deepest = 0;
  for (const auto& [op, child] : proof.ops) deepest = std::max(deepest, proofDepth(child));
  return deepest + 1;
}

}  // namespace

std::vector<std::string> calendars(const CalendarSettings& settings) {
  std::vector<std::string> out;
  for (const auto& text : settings.calendars)
    if (httpHostAndPath(text)) out.push_back(text);
  return out;
}

std::string withPathComponent(std::string_view base, std::string_view component) {
  std::string url(base);
  if (!url.ends_with('/')) url.push_back('/');
  url += component;
  return url;
}

Timestamp stamp(std::span<const std::uint8_t> digest, const std::vector<std::string>& calendars,
                const HttpClient& session, double timeoutSeconds, std::span<const std::uint8_t> nonce) {
  Bytes message(digest.begin(), digest.end());
  message.insert(message.end(), nonce.begin(), nonce.end());
  Bytes commitment(SHA256_DIGEST_LENGTH);
  SHA256(message.data(), message.size(), commitment.data());

  // Every calendar at once; each worker owns its slot, so nothing is shared until all are done.
  std::vector<std::optional<Timestamp>> answers(calendars.size());
  {
    std::vector<std::jthread> workers;
    workers.reserve(calendars.size());
    for (std::size_t i = 0; i < calendars.size(); ++i) {
      workers.emplace_back([&, i] {
        try {
          answers[i] = submit(calendars[i], commitment, session, timeoutSeconds);
        } catch (const std::exception&) {
          answers[i].reset();
        }
      });
    }
  }
  int answered = 0;
  Timestamp merged(commitment);
  for (const auto& answer : answers) {
    // The stamp puts two nodes above each answer; one that then lies deeper than a proof may
    // be read would make a stamp that never reads back (and so is never upgraded).
    if (!answer || proofDepth(*answer) > maxDepth - 2) continue;
    ++answered;
    merged.merge(*answer);
  }
  if (answered < quorum) throw Failure::calendars(answered);

  Timestamp hashed(message);
  hashed.ops.emplace(Op::of(Op::Kind::sha256), std::move(merged));
  Timestamp root(Bytes(digest.begin(), digest.end()));
  root.ops.emplace(Op::append(Bytes(nonce.begin(), nonce.end())), std::move(hashed));
  return root;
}

bool upgrade(Timestamp& proof, const HttpClient& session, double timeoutSeconds,
             const std::vector<std::string>& allowedHosts) {
  const auto before = attestationSet(proof);
  for (const auto& [message, uri] : proof.pending()) {
    if (!mayAsk(uri, allowedHosts)) continue;
    const auto body = calendarBody(
        session, calendarRequest(withPathComponent(uri, "timestamp/" + hexLower(message)), timeoutSeconds));
    if (!body) continue;
    try {
      proof.mergeAt(Timestamp::parse(bytesOf(*body), message));
    } catch (const Failure&) {
    }
  }
  return attestationSet(proof) != before;
}

}  // namespace qx::OTS
