#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The three GeckoTerminal replies the path reader asks for, decoded and never stored.
// Decoding is strict about what it names and blind to the rest: a required member that is
// missing, or any named member of the wrong JSON kind (null included, for a required one),
// makes the whole reply unreadable, which `decode` reports as none. It never throws.

/// A reference to another object of a reply.
struct GeckoRef {
  std::string id{};
  bool operator==(const GeckoRef&) const = default;
};

/// One pool object (in a token reply's "included" and a pool list's "data").
struct GeckoPool {
  struct Attributes {
    std::string address{};
    /// "pool_created_at", ISO 8601 text; read by the pool helper.
    std::optional<std::string> poolCreatedAt{};
    /// "reserve_in_usd", decimal text; read by the pool helper.
    std::optional<std::string> reserveInUsd{};
    bool operator==(const Attributes&) const = default;
  };
  struct Relationships {
    struct Base {
      GeckoRef data{};
      bool operator==(const Base&) const = default;
    };
    /// "base_token": the token on the pool's base side.
    Base baseToken{};
    bool operator==(const Relationships&) const = default;
  };

  std::string id{};
  Attributes attributes{};
  Relationships relationships{};
  bool operator==(const GeckoPool&) const = default;
};

/// The reply to a request for several tokens with their top pools.
struct GeckoTokens {
  struct Token {
    struct Attributes {
      std::string address{};
      bool operator==(const Attributes&) const = default;
    };
    struct Relationships {
      struct Top {
        std::vector<GeckoRef> data{};
        bool operator==(const Top&) const = default;
      };
      /// "top_pools": the token's top pools, by id.
      Top topPools{};
      bool operator==(const Relationships&) const = default;
    };
    Attributes attributes{};
    Relationships relationships{};
    bool operator==(const Token&) const = default;
  };

  std::vector<Token> data{};
  /// Absent or null in the reply reads as none.
  std::optional<std::vector<GeckoPool>> included{};
  bool operator==(const GeckoTokens&) const = default;

  static std::optional<GeckoTokens> decode(std::string_view body);
};

/// The reply to a request for one token's pool list.
struct GeckoPools {
  std::vector<GeckoPool> data{};
  bool operator==(const GeckoPools&) const = default;

  static std::optional<GeckoPools> decode(std::string_view body);
};

/// The reply to a pool's candle request.
struct GeckoCandles {
  struct Data {
    struct Attributes {
      /// "ohlcv_list": per candle its start (seconds since 1970), open, high, low, close and
      /// volume.
      std::vector<std::vector<double>> ohlcvList{};
      bool operator==(const Attributes&) const = default;
    };
    Attributes attributes{};
    bool operator==(const Data&) const = default;
  };

  Data data{};
  bool operator==(const GeckoCandles&) const = default;

  static std::optional<GeckoCandles> decode(std::string_view body);
};

}  // namespace qx
