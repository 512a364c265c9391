// libFuzzer target: what a paired phone sends over the link and what the sync log's file
// holds. The input is read as a stream of link frames, as one message, as a log's JSON and as
// the log's file. Every message that decodes must encode and decode to itself; a log must
// write and read back as it was, through its file too (secret items by way of the keyring);
// merging a message's items into a log a second time must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "AppGroup/NativeFrame.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Keychain.h"
#include "Foundation/ProblemLog.h"
#include "FuzzFolder.h"
#include "Platform/SecretStoreMemory.h"
#include "Platform/SystemLogMemory.h"
#include "Sync/Pairing.h"
#include "Sync/SyncLog.h"
#include "Sync/SyncLogFile.h"

namespace {

constexpr qx::Date kNow = 1'700'000'000.0;

std::optional<qx::Pairing::Message> message(std::string_view text) {
  try {
    return qx::Pairing::decodeText(text);
  } catch (const qx::DecodingError&) {
    return std::nullopt;
  }
}

void messageRoundTrip(std::string_view text) {
  const auto read = message(text);
  if (!read) return;
  const std::string written = qx::Pairing::encodeText(*read);
  const auto again = message(written);
  if (!again || !(*again == *read) || qx::Pairing::encodeText(*again) != written) std::abort();

  // The items of a sync merged into a log; merging them again changes nothing.
  if (const auto* sync = std::get_if<qx::Pairing::Sync>(&*read)) {
    qx::SyncLog log("fuzz-node");
    try {
      (void)log.merge(sync->items, kNow);
    } catch (const std::exception&) {
      return;  // a time with no stamp; nothing changed
    }
    const qx::SyncLog once = log;
    if (!log.merge(sync->items, kNow).empty() || log.items != once.items) std::abort();
    (void)log.since(sync->since);
    (void)log.splittingSecrets();
  }
}

void logRoundTrip(std::string_view text) {
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return;
  qx::SyncLog log;
  try {
    log = json.get<qx::SyncLog>();
  } catch (const std::exception&) {
    return;
  }
  const nlohmann::json written = log;
  const auto again = written.get<qx::SyncLog>();
  if (!(again == log)) std::abort();
}

void logFile(std::string_view bytes) {
  const auto folder = qx::fuzz::freshFolder("sync");
  const auto path = folder / qx::SyncLogFile::fileName;
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  qx::SystemLogMemory system;
  qx::ProblemLog problems(std::nullopt, system);
  qx::SecretStoreMemory secrets;
  qx::Keychain keychain(secrets, "app.quarvenix.fuzz");
  const qx::SyncLog loaded = qx::SyncLogFile(path, keychain, &problems).load("fuzz-node");
  if (!qx::SyncLogFile(path, keychain, &problems).save(loaded)) return;
  // The clock may move on to the newest stamp put back from the keyring; the items and the
  // node are what must come back.
  const qx::SyncLog again = qx::SyncLogFile(path, keychain, &problems).load("other-node");
  if (again.items != loaded.items || again.node != loaded.node) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view rest = bytes;
  while (auto frame = qx::NativeFrame::decode(rest)) {
    messageRoundTrip(frame->message);
    rest.remove_prefix(rest.size() - frame->rest.size());
  }
  messageRoundTrip(bytes);
  logRoundTrip(bytes);
  logFile(bytes);
  return 0;
}
