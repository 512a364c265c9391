#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Http.h"
#include "Seals/OTS.h"

namespace qx::seal_test {

using OTS::Bytes;

inline Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes pendingTag() { return Bytes(OTS::Attestation::pendingTag().begin(), OTS::Attestation::pendingTag().end()); }
inline Bytes bitcoinTag() { return Bytes(OTS::Attestation::bitcoinTag().begin(), OTS::Attestation::bitcoinTag().end()); }

/// The failure case `call` throws; a test failure when it throws none.
template <class F>
std::optional<OTS::Failure> failureOf(F&& call) {
  try {
    call();
  } catch (const OTS::Failure& failure) {
    return failure;
  }
  ADD_FAILURE() << "no OTS failure";
  return std::nullopt;
}

/// What a calendar answers to a submitted commitment: a few ops of its own aggregation and
/// the promise to complete the proof later, as the public calendars do.
inline OTS::Timestamp calendarPromise(const Bytes& commitment, const std::string& uri, std::uint8_t salt) {
  OTS::Timestamp root(commitment);
  const OTS::Op prepend = OTS::Op::prepend(Bytes{0x65, 0x9a, 0x1b, salt});
  const OTS::Op append = OTS::Op::append(Bytes(8, salt));
  const OTS::Op sha = OTS::Op::of(OTS::Op::Kind::sha256);
  OTS::Timestamp first(prepend.apply(root.msg()));
  OTS::Timestamp second(append.apply(first.msg()));
  OTS::Timestamp last(sha.apply(second.msg()));
  last.attestations.insert(OTS::Attestation::pending(uri));
  second.ops.emplace(sha, std::move(last));
  first.ops.emplace(append, std::move(second));
  root.ops.emplace(prepend, std::move(first));
  return root;
}

/// What a calendar answers to an upgrade once a block holds the message: the path up to the
/// block's merkle root and the Bitcoin attestation.
inline OTS::Timestamp blockAnswer(const Bytes& message, std::uint64_t height) {
  OTS::Timestamp root(message);
  const OTS::Op append = OTS::Op::append(Bytes(32, 0x5c));
  const OTS::Op sha = OTS::Op::of(OTS::Op::Kind::sha256);
  OTS::Timestamp appended(append.apply(root.msg()));
  OTS::Timestamp hashed(sha.apply(appended.msg()));
  hashed.attestations.insert(OTS::Attestation::bitcoin(height));
  appended.ops.emplace(sha, std::move(hashed));
  root.ops.emplace(append, std::move(appended));
  return root;
}

inline std::string text(const Bytes& data) { return std::string(data.begin(), data.end()); }

/// A client that answers every request with a function of it and records what was asked.
class ScriptedClient final : public HttpClient {
 public:
  explicit ScriptedClient(std::function<HttpResponse(const HttpRequest&)> answer) : answer_(std::move(answer)) {}
  HttpResponse send(const HttpRequest& request, std::stop_token = {}) const override {
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    return answer_(request);
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::function<HttpResponse(const HttpRequest&)> answer_;
  mutable std::mutex mutex_;
  mutable std::vector<HttpRequest> requests_;
};

}  // namespace qx::seal_test
