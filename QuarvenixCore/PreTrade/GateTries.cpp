#include "PreTrade/GateTries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Foundation/OwnFolder.h"
#include "Foundation/Network.h"

namespace qx::GateTries {
namespace {

namespace fs = std::filesystem;

/// The try time a file name carries: its last "_"-separated piece, in milliseconds since
/// 1970; none when that piece is no whole number.
std::optional<Date> tryTime(std::string_view name) {
  std::string_view last;
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t underscore = rest.find('_');
    if (std::string_view piece = rest.substr(0, underscore); !piece.empty()) last = piece;
    if (underscore == std::string_view::npos) break;
    rest = rest.substr(underscore + 1);
  }
  if (last.empty()) return std::nullopt;
  std::int64_t milliseconds = 0;
  const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), milliseconds);
  if (error != std::errc() || end != last.data() + last.size()) return std::nullopt;
  return static_cast<Date>(milliseconds) / 1000;
}

/// Whether the address can stand in a file name as it is: the coin's "native", or an
/// address of the network's family with nothing around it and no path separator. Anything
/// else a resolver hands over could lead the name out of the folder.
bool safeAddress(const AssetID& token) {
  if (token.address == AssetID::kNative) return true;
  const std::string& address = token.address;
  return Network::accepts(token.network.family(), address) && trimmingSpaces(address) == address &&
         address.find('/') == std::string::npos && address.find('\0') == std::string::npos;
}

std::optional<std::string> millisecondsText(Date now) {
  const double milliseconds = std::trunc(now * 1000);
  if (!(std::fabs(milliseconds) < 9.0e18)) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(milliseconds));
}

}  // namespace

std::int64_t record(const AssetID& token, const fs::path& group, Date now) {
  if (!safeAddress(token)) return 0;
  const auto stamp = millisecondsText(now);
  if (!stamp) return 0;
  // The folder inside the group folder that was checked, and every file in it, never
  // through a link: one planted as a try would otherwise be emptied wherever it points.
  const OwnFolder folder = OwnFolder(group, OwnFolder::Make::yes).inside(kFolder, OwnFolder::Make::yes);
  if (!folder.usable()) return 0;
  const std::string prefix = token.network.id() + "_" + token.address + "_";

  std::vector<Date> earlier;
  for (const std::string& name : folder.names().value_or(std::vector<std::string>{})) {
    const auto at = tryTime(name);
    if (!at) continue;
    if (now - *at > kKeep) {
      folder.remove(name);
    } else if (name.starts_with(prefix) && *at <= now) {
      // A try after now (a clock set back) waits until it is old enough to go.
      earlier.push_back(*at);
    }
  }

  // Two tries in one millisecond name one file; the second simply finds it there.
  const int descriptor = folder.open(prefix + *stamp, O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR);
  if (descriptor >= 0) ::close(descriptor);

  std::sort(earlier.begin(), earlier.end(), std::greater<>());
  Date cursor = now;
  std::int64_t count = 0;
  for (const Date at : earlier) {
    if (cursor - at > kRunGap) break;
    ++count;
    cursor = at;
  }
  return count;
}

}  // namespace qx::GateTries
