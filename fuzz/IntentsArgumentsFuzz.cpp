// libFuzzer target: quarvenix-intents's command line as a launcher, a script or a shortcut
// hands it over (intents::run), over a group folder in one of the states the trader's may be
// in. The first byte picks the folder's state and whether the application runs; the rest are
// the arguments, split at NUL bytes. Whatever the arguments, the run ends with one of its
// three statuses and keeps the promise each makes: an answer on standard output alone, one
// sentence on standard error alone, or the usage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "AppGroup/Snapshot.h"
#include "Foundation/AssetID.h"
#include "Foundation/Network.h"
#include "FuzzFolder.h"
#include "Intents.h"
#include "Records/ManualStop.h"

namespace {

using namespace qx;

constexpr Date kNow = 1'731'945'600;  // 2024-11-18 16:00 UTC

std::string snapshotText(std::uint8_t state) {
  Snapshot snapshot;
  snapshot.recentCloses = {{"base:0xA:1", "WIF", kNow - 3'600, 5}};
  if (state % 4 != 0) snapshot.readAt = kNow - 60;
  if (state % 4 >= 2) snapshot.manualStop = ManualStop{kNow - 7'200, kNow - (state % 8 >= 4 ? -3'600 : 3'600)};
  if (state % 4 == 3) snapshot.keepLooks = true;
  if (state % 16 >= 8) snapshot.sample = true;
  return snapshot.encoded();
}

/// Readers that never reach the network: a token for every link but one that names no pool
/// it knows, and no facts.
const intents::MakeReaders kReaders = [] {
  return intents::ExamineReaders{[](const TokenLink& link) -> std::optional<AssetID> {
                                   if (const auto* token = link.asToken()) return *token;
                                   return std::nullopt;
                                 },
                                 [](const AssetID& asset, const PreTrade::Needs&) {
                                   TokenFacts facts;
                                   facts.asset = asset;
                                   return facts;
                                 }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto folder = fuzz::freshFolder("intents");
  const std::uint8_t state = data[0];
  if (state % 32 < 31) std::ofstream(folder / std::string(Snapshot::fileName)) << snapshotText(state);
  std::vector<std::string> arguments;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty() && arguments.size() < 8) {
    const auto cut = rest.find('\0');
    arguments.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  std::ostringstream out;
  std::ostringstream err;
  const int status = intents::run(arguments, out, err, folder, kNow, state >= 128, nullptr, kReaders);
  const std::string said = out.str();
  const std::string why = err.str();
  if (status == intents::notDoneStatus) {
    // One sentence, alone.
    if (!said.empty() || why.empty() || why.back() != '\n' || std::count(why.begin(), why.end(), '\n') != 1) std::abort();
  } else if (status == intents::usageStatus) {
    if (!said.empty() || !why.starts_with("usage: quarvenix-intents")) std::abort();
  } else if (status == intents::answeredStatus) {
    // A look that could not be kept beside a check is the one thing said on the side.
    if (!why.empty() && !why.starts_with("Vornacle couldn't keep this look")) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
