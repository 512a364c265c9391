#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qx {

struct RoundTrip;

/// The wallets that stand near two or more of the trader's different losing tokens on
/// Solana: the token's creator, the creator's funder, a wallet that sold right after the
/// buy, or one of the buy's room that sold. Only closed Solana trades count, and a trade
/// that broke even is a loss. Wallets that stand near a large share of all trades (a
/// router, a busy bot) are treated like the trader's own and left out.
///
/// A plain value, built anew for every review; nothing here fails or keeps state.
struct KnownSellers {
  enum class Role { creator, funder, soldNear, leftEarly };

  /// One known seller.
  struct Wallet {
    std::string address{};
    std::set<Role> roles{};
    /// Ids of the losing trips it was linked to, in visiting order, each once.
    std::vector<std::string> trips{};
    std::int64_t tokens{};  ///< different tokens those trips traded
    double lost{};          ///< the sum of their realised results, USD (zero or below)
    bool operator==(const Wallet&) const = default;
  };

  /// The known-seller counts with every address replaced by a salted digest, for processes
  /// that must test a token's creator and funder without holding the plain addresses.
  struct Live {
    std::string salt{};
    /// digest(salt, address) → that address's number of losing tokens.
    std::map<std::string, std::int64_t> counts{};

    /// The first 12 bytes of SHA-256 over the salt followed by the address, as 24 lower-case
    /// hex digits.
    static std::string digest(std::string_view address, std::string_view salt);
    /// The larger count of the present addresses (an empty text hashes like any other);
    /// 0 when neither is present or counted.
    std::int64_t links(const std::optional<std::string>& creator, const std::optional<std::string>& funder) const;
    /// A salt for a published snapshot: a random UUID's text from the system's secure
    /// random source, so no two publications share digests.
    static std::string freshSalt();

    bool operator==(const Live&) const = default;
  };

  /// An address with the role it had in one trip.
  using Link = std::pair<std::string, Role>;
  using AddressMap = std::map<std::string, std::string>;
  using AddressSet = std::set<std::string, std::less<>>;

  /// The least number of different losing tokens that makes a wallet a known seller.
  static constexpr std::int64_t minTokens = 2;

  std::vector<Wallet> wallets{};  ///< largest loss first, then by address
  std::int64_t flaggedLosses{};   ///< losing trips linked to at least one known seller
  double flaggedLost{};           ///< their realised results summed, USD
  std::int64_t losses{};          ///< all losing trips considered
  std::map<std::string, std::int64_t> counts{};  ///< known seller → its `tokens`

  /// The counted trips' linked wallets and which of them are left out, worked out once from
  /// a list of trips, the seller book and the reviewed wallets' addresses, for `addLinks`
  /// and `make` both. It reads the list and the maps in place: they must outlive it, the
  /// list neither grow nor shrink, and nothing it reads of them change meanwhile
  /// (a trip's network, token, times, amounts, transfer flags, near sells and room sellers;
  /// `links` is not read).
  class Linking {
   public:
    Linking(const std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
            const AddressSet& own);
    ~Linking();
    Linking(const Linking&) = delete;
    Linking& operator=(const Linking&) = delete;

   private:
    friend struct KnownSellers;
    struct Parts;
    std::unique_ptr<const Parts> parts_;
  };

  /// The report over the trips, with the seller book's creators (mint → creator) and
  /// funders (creator → funder) and the addresses of the reviewed wallets.
  static KnownSellers make(const std::vector<RoundTrip>& trips, const AddressMap& creators,
                           const AddressMap& funders, const AddressSet& own);
  /// The same report from a linking of the trips.
  static KnownSellers make(const Linking& linking);

  /// Sets `links` on every Solana trip whose token has a known creator and whose basis is
  /// not a transfer: how many different earlier losing tokens its creator or the creator's
  /// funder stood near. Other trips keep what they had.
  static void addLinks(std::vector<RoundTrip>& trips, const AddressMap& creators, const AddressMap& funders,
                       const AddressSet& own);
  /// The same from a linking of these very trips.
  static void addLinks(std::vector<RoundTrip>& trips, const Linking& linking);

  /// The same counts under digests of `salt`; a digest that two addresses share keeps the
  /// larger count.
  Live live(const std::string& salt) const;

  /// The trip's wallets with their roles: creator, funder, then who sold near the buy, then
  /// the room's sellers; an address may repeat.
  static std::vector<Link> linkedWallets(const RoundTrip& trip, const AddressMap& creators, const AddressMap& funders);
  /// `own` widened by the wallets linked to more than 30 % of the linked trades (of the
  /// winners when there are 10 of them, else of all linked trades; none under 10).
  static AddressSet commonWallets(const std::vector<RoundTrip>& counted, const AddressMap& creators,
                                  const AddressMap& funders, const AddressSet& own);
  /// Whether the trip is a closed Solana trade that counts here.
  static bool isCounted(const RoundTrip& trip);

  bool operator==(const KnownSellers&) const = default;
};

/// "creator", "funder", "soldNear", "leftEarly".
std::string_view toString(KnownSellers::Role role);
std::optional<KnownSellers::Role> knownSellerRole(std::string_view text);

// Coding of the live form: {"salt", "counts"}, both required.
void to_json(nlohmann::json& json, const KnownSellers::Live& live);
void from_json(const nlohmann::json& json, KnownSellers::Live& live);

}  // namespace qx
