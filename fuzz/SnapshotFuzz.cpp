// libFuzzer target: the group folder's two files the satellites read, the shared snapshot and
// the live readings in "state.json". A snapshot that decodes must encode to bytes that decode
// to the same snapshot (and encode alike), and give a standing of the day; readings that read
// must be written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "AppGroup/Snapshot.h"
#include "Foundation/Calendar.h"
#include "FuzzFolder.h"
#include "Standings/Seismograph.h"

namespace {

void snapshot(std::string_view bytes) {
  const auto read = qx::Snapshot::decode(bytes);
  if (!read) return;
  // Every number of a decoded snapshot came from JSON, so it is finite and has a written form.
  const std::string written = read->encoded();
  const auto again = qx::Snapshot::decode(written);
  if (!again || !(*again == *read) || again->encoded() != written) std::abort();
  static const qx::Calendar calendar = qx::Calendar::utc();
  (void)read->summary(1'731'945'600, calendar);
  (void)read->roundTrips();
  (void)read->isEmpty();
}

void state(std::string_view bytes) {
  const auto in = qx::fuzz::freshFolder("state-in");
  const auto out = qx::fuzz::freshFolder("state-out");
  {
    std::ofstream file(in / qx::Seismograph::stateFile, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const auto readings = qx::Seismograph::readState(in);
  if (!readings) return;
  qx::Seismograph::writeState(readings, out);
  const auto again = qx::Seismograph::readState(out);
  if (!again || !(*again == *readings)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  snapshot(bytes);
  state(bytes);
  return 0;
}
