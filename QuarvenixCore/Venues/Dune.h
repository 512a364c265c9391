#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Clock.h"
#include "Foundation/Http.h"

namespace qx {

/// What ends a call of the Dune client early.
struct DuneBounds {
  std::stop_token stop{};
  /// Seconds on the client's continuous clock.
  std::optional<double> deadline{};
};

/// The client of the Dune analytics API (version 1): it starts executions of stored
/// queries, waits for them and reads their result rows as JSON objects, without knowing
/// what a query means. A value: it keeps nothing between calls. Requests go one after
/// another, are never retried, carry the key only in the "X-Dune-Api-Key" header and no
/// User-Agent of the system's own, and time out after 60 seconds.
///
/// Every network call takes `Bounds`: a stop token that ends a request or a wait at once,
/// and an optional deadline on the client's continuous clock past which no request starts
/// and no wait lasts (the call then fails with the transport's time-out).
class Dune {
 public:
  /// The error the client raises itself.
  class Failure : public std::exception {
   public:
    explicit Failure(std::string description, long status = 0, bool stopped = false)
        : description_(std::move(description)), status_(status), stopped_(stopped) {}

    const std::string& description() const { return description_; }
    /// The HTTP status of the reply that failed; 0 where none applies.
    long status() const { return status_; }
    /// Dune reported the execution as failed, cancelled or expired.
    bool stopped() const { return stopped_; }
    bool isBusy() const { return status_ == 429 || status_ >= 500; }
    bool isCredits() const { return status_ == 402; }
    bool isKey() const { return status_ == 401 || status_ == 403; }
    const char* what() const noexcept override { return description_.c_str(); }

   private:
    std::string description_;
    long status_;
    bool stopped_;
  };

  /// One reply of the results endpoint. Missing or mistyped members take these defaults.
  struct Page {
    bool finished{};                          ///< "is_execution_finished"
    std::string state{};                      ///< "state"
    std::vector<nlohmann::json> rows{};       ///< "result" → "rows", objects only
    std::optional<std::int64_t> next{};       ///< the top-level "next_offset"
    nlohmann::json metadata = nlohmann::json::object();  ///< "result" → "metadata"
  };

  /// The rows of a finished execution with the metadata of its first page.
  struct Result {
    std::vector<nlohmann::json> rows{};
    nlohmann::json metadata = nlohmann::json::object();
  };

  using Bounds = DuneBounds;

  static constexpr std::string_view defaultBase = "https://api.dune.com/api/v1/";
  static constexpr double timeoutSeconds = 60;
  static constexpr std::int64_t pageRows = 10000;

  /// `base` is a setting: https, or plain http to this machine. The key is made known to the
  /// redaction, so it never reaches a log or a problem report. `sleeper` and `continuous`
  /// must outlive the client.
  Dune(std::string key, std::shared_ptr<const HttpClient> session, std::string base = std::string(defaultBase),
       const Sleeper& sleeper = Sleeper::system(), const Clock& continuous = Clock::continuous());

  const std::string& base() const { return base_; }
  const Clock& clock() const { return *continuous_; }

  /// Starts an execution of a stored query; its execution id. Fails with `Failure` for a
  /// status outside 200–299 or a reply without a usable execution id.
  std::string execute(std::int64_t query, const nlohmann::json& parameters, std::string_view performance,
                      const Bounds& bounds = {}) const;
  /// One page of an execution's results.
  Page results(const std::string& execution, std::int64_t limit, std::int64_t offset, const Bounds& bounds = {}) const;
  /// Waits for an execution, looking once per `poll` seconds, then reads its rows in pages
  /// of 10,000 (only the first with `firstPage`). Fails with a stopped `Failure` when Dune
  /// says the execution failed, was cancelled or expired.
  Result rows(const std::string& execution, double poll, bool firstPage, const Bounds& bounds = {}) const;
  /// `execute` with the performance "medium", then `rows`.
  Result all(std::int64_t query, const nlohmann::json& parameters, double poll, bool firstPage,
             const Bounds& bounds = {}) const;

  /// Whether the text can be an execution id: letters, digits, "_" and "-" only, not empty.
  /// Nothing else is put into a request path.
  static bool isExecutionID(std::string_view text);
  /// "Execution <id> stopped on Dune (<state>)." for the three end states; none otherwise.
  static std::optional<Failure> stoppedFailure(const std::string& execution, const std::string& state);
  /// A result cell as a number: a JSON number, or text that reads whole as a decimal number
  /// (queries often answer numbers as texts); none when absent or of another kind.
  static std::optional<double> cellNumber(const nlohmann::json& row, std::string_view column);

 private:
  nlohmann::json send(HttpRequest request, const Bounds& bounds) const;

  std::string key_;
  std::shared_ptr<const HttpClient> session_;
  std::string base_;
  const Sleeper* sleeper_;
  const Clock* continuous_;
};

/// The ids of the stored queries, by name, from the core's resource "queries.json":
/// {"queries": [{"name": …, "id": …}]}. Read afresh on every call.
namespace DuneQueries {

struct Query {
  std::string name{};
  std::int64_t id{};
  bool operator==(const Query&) const = default;
};

struct File {
  std::vector<Query> queries{};
  bool operator==(const File&) const = default;
};

/// The id of the first query of that exact name (letter case included); 0 when the file
/// is missing, does not decode, or names no such query. Callers take an id below 1 as no
/// query at all.
std::int64_t id(std::string_view name);
/// The same lookup in the resources of `bundle`.
std::int64_t id(std::string_view name, const std::optional<std::filesystem::path>& bundle);

// Coding of the resource: {"queries": [{"name", "id"}]}, every key required.
void to_json(nlohmann::json& json, const Query& query);
void from_json(const nlohmann::json& json, Query& query);
void to_json(nlohmann::json& json, const File& file);
void from_json(const nlohmann::json& json, File& file);

}  // namespace DuneQueries

}  // namespace qx
