/*
 * Holds one constant table, built on the first call and shared by reference; its transparent
 * comparator allows lookups without building a string.
 */
#include "Venues/Venues.h"

namespace qx::Venues {

const std::map<std::string, std::string, std::less<>>& coingecko() {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"BTC", "bitcoin"},
      {"ETH", "ethereum"},
      {"SOL", "solana"},
      {"BNB", "binancecoin"},
      {"AVAX", "avalanche-2"},
      {"POL", "polygon-ecosystem-token"},
      {"MATIC", "polygon-ecosystem-token"},
  };
  return table;
}

}  // namespace qx::Venues
