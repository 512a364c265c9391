// libFuzzer target: the line files of the seal book and the look book, as another build, a
// damaged disk or another program may leave them. The first byte picks the book and the rest
// is the file. A book reads what it can, and a change written over the file loses nothing:
// a second book over the written file reads every seal (look) the first one held, plus the
// one added.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzFolder.h"

#include "Foundation/AssetID.h"
#include "Foundation/Clock.h"
#include "Foundation/Network.h"
#include "Foundation/ProblemLog.h"
#include "Platform/SystemLogMemory.h"
#include "PreTrade/LookBook.h"
#include "Records/Look.h"
#include "Records/Seal.h"
#include "Seals/SealBook.h"
#include "Seals/Seals.h"

namespace {

constexpr qx::Date kNow = 1'749'981'600;

class FixedClock final : public qx::Clock {
 public:
  qx::Date now() const override { return kNow; }
};

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void seals(std::string_view bytes, const qx::Clock& clock, const qx::ProblemLog& problems) {
  const auto path = qx::fuzz::freshFolder("seals") / "seals-v1.jsonl";
  writeFile(path, bytes);
  std::vector<qx::Seal> held;
  const qx::Seal added = qx::Seals::makeFromJSON(qx::Seal::Kind::plan, "plan/fuzz", nlohmann::json{{"n", 1}}, kNow);
  {
    qx::SealBook book(path, clock, &problems);
    held = book.all();
    book.add(added);
  }
  held.push_back(added);
  const qx::SealBook again(path, clock, &problems);
  if (!(again.all() == held)) std::abort();
}

void looks(std::string_view bytes, const qx::Clock& clock, const qx::ProblemLog& problems) {
  const auto path = qx::fuzz::freshFolder("looks") / "looks-v1.jsonl";
  writeFile(path, bytes);
  const qx::AssetID token = qx::AssetID::token(qx::Network::base(), "0x4200000000000000000000000000000000000042");
  const qx::Look added("fuzz-look-id", token, kNow, qx::Look::Source::browser, std::nullopt, std::nullopt, {},
                       std::nullopt);
  // Merging takes only looks the book does not hold, expired ones included.
  if (bytes.find(added.id) != std::string_view::npos) return;
  std::vector<qx::Look> held;
  {
    qx::LookBook book(path, clock, &problems);
    held = book.all(kNow);
    book.merge({added});
  }
  held.push_back(added);
  const qx::LookBook again(path, clock, &problems);
  const auto read = again.all(kNow);
  // The added look may sort among the others by its time; every look is there, none twice.
  if (read.size() != held.size()) std::abort();
  for (const auto& look : held)
    if (std::count(read.begin(), read.end(), look) != std::count(held.begin(), held.end(), look)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const FixedClock clock;
  static qx::SystemLogMemory system;
  const qx::ProblemLog problems(std::nullopt, system);
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    looks(file, clock, problems);
  else
    seals(file, clock, problems);
  return 0;
}
