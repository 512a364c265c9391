#include "Records/RoundTrip.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace qx {

namespace {

/// Writes the text of an id's open time into `buffer` and gives its length; the buffer holds
/// any double in fixed notation.
std::size_t writeTripTime(Date time, char (&buffer)[400]) {
  // Whole seconds, as chain times are, write as their digits: below 2^53 each whole number
  // is a double of its own, so its digits are the shortest text that reads back to it.
  constexpr double kWholeBelow = 9007199254740992.0;  // 2^53
  if (time >= 1 && time < kWholeBelow && std::floor(time) == time) {
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 2, static_cast<std::int64_t>(time)).ptr;
    *end++ = '.';
    *end++ = '0';
    return static_cast<std::size_t>(end - buffer);
  }
  // Fixed notation keeps a time like 1.7e9 out of exponent form; without a precision
  // to_chars gives the shortest digits that read back to the same double.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 2, time, std::chars_format::fixed);
  if (error != std::errc{}) {
    constexpr std::string_view nan = "nan";
    std::copy(nan.begin(), nan.end(), buffer);
    return nan.size();
  }
  if (std::isfinite(time) && std::string_view(buffer, static_cast<std::size_t>(end - buffer)).find('.') ==
                                 std::string_view::npos) {
    *end++ = '.';
    *end++ = '0';
  }
  return static_cast<std::size_t>(end - buffer);
}

}  // namespace

std::string tripTimeText(Date time) {
  char buffer[400];
  return std::string(buffer, writeTripTime(time, buffer));
}

RoundTrip::RoundTrip() = default;
RoundTrip::RoundTrip(const RoundTrip&) = default;
RoundTrip::RoundTrip(RoundTrip&&) noexcept = default;
RoundTrip& RoundTrip::operator=(const RoundTrip&) = default;
RoundTrip& RoundTrip::operator=(RoundTrip&&) noexcept = default;
RoundTrip::~RoundTrip() = default;

std::string RoundTrip::id() const {
  // Ids are built by the hundred thousand in a review: one allocation each.
  char buffer[400];
  const std::size_t timeLength = writeTripTime(openedAt, buffer);
  const std::string& network = asset.network.id();
  const std::size_t length = network.size() + asset.address.size() + timeLength + 2;
  // Put together where it fits on the stack, so that the text is made in one copy.
  if (char whole[256]; length <= sizeof whole) {
    char* at = std::copy(network.begin(), network.end(), whole);
    *at++ = ':';
    at = std::copy(asset.address.begin(), asset.address.end(), at);
    *at++ = ':';
    std::copy(buffer, buffer + timeLength, at);
    return std::string(whole, length);
  }
  std::string text;
  text.reserve(length);
  text += network;
  text += ':';
  text += asset.address;
  text += ':';
  text.append(buffer, timeLength);
  return text;
}

std::optional<double> RoundTrip::holdTime() const {
  if (!closedAt) return std::nullopt;
  return *closedAt - openedAt;
}

std::optional<double> RoundTrip::returnPct() const {
  if (costOfSold > 0) return realizedPnL() / costOfSold;
  return std::nullopt;
}

double RoundTrip::remainingCost() const {
  double cost = 0;
  for (const Lot& lot : lots) cost += lot.qty * lot.unitCost;
  return cost;
}

std::optional<double> RoundTrip::unrealizedPnL() const {
  if (isClosed() || !markPrice) return std::nullopt;
  return held * *markPrice - remainingCost();
}

std::optional<double> RoundTrip::openReturn() const {
  const double cost = remainingCost();
  auto unrealized = unrealizedPnL();
  if (cost > 0 && unrealized) return *unrealized / cost;
  return std::nullopt;
}

std::optional<LaunchStage> RoundTrip::launchStage() const {
  for (const Fill& fill : fills) {
    if (fill.side != Fill::Side::buy) continue;
    if (!fill.venue) return std::nullopt;
    return isCurve(*fill.venue) ? LaunchStage::curve : LaunchStage::graduated;
  }
  return std::nullopt;
}

Bill RoundTrip::bill() const {
  Bill total;
  for (const Fill& fill : fills) {
    if (fill.bill) {
      total += *fill.bill;
    } else {
      total.network += fill.feeUSD;
    }
  }
  return total;
}

void RoundTrip::setRealizable(std::optional<Realizable> value) {
  if (value) {
    realizableBox = std::move(*value);
  } else {
    realizableBox.reset();
  }
}

void RoundTrip::setState(std::optional<TraderState> value) {
  if (value) {
    stateBox = std::move(*value);
  } else {
    stateBox.reset();
  }
}

bool operator==(const RoundTrip& a, const RoundTrip& b) {
  return a.closedAt == b.closedAt && a.fills == b.fills && sameID(a, b);
}

std::string_view idAt(std::span<const RoundTrip> trips, std::span<const std::string_view> ids, std::size_t row,
                      std::string& built) {
  if (ids.size() == trips.size()) return ids[row];
  built = trips[row].id();
  return built;
}

bool sameID(const RoundTrip& a, const RoundTrip& b) {
  const bool sameMoment = a.openedAt == b.openedAt || (std::isnan(a.openedAt) && std::isnan(b.openedAt));
  if (!sameMoment) return false;
  // Asked of many pairs of trips in a review, so the ids are built only where their parts
  // cannot settle it: one time of the same bits writes the same text, and then the ids
  // agree exactly where "network:address" does.
  if (std::bit_cast<std::uint64_t>(a.openedAt) != std::bit_cast<std::uint64_t>(b.openedAt)) return a.id() == b.id();
  const std::string& network = a.asset.network.id();
  const std::string& otherNetwork = b.asset.network.id();
  if (network == otherNetwork) return a.asset.address == b.asset.address;
  if (network.size() + a.asset.address.size() != otherNetwork.size() + b.asset.address.size()) return false;
  return a.id() == b.id();
}

std::vector<RoundTrip> tripsOn(const std::vector<RoundTrip>& trips, const std::optional<Network>& network) {
  if (!network) return trips;
  std::vector<RoundTrip> result;
  for (const RoundTrip& trip : trips) {
    if (trip.asset.network == *network) result.push_back(trip);
  }
  return result;
}

}  // namespace qx
