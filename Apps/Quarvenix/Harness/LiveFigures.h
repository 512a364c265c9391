#pragma once

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Theme/Figures.h"

namespace qx::app {

/// The figures check of a test build's own window, for the end-to-end runs: started with the
/// environment variable "QX_FIGURES_FILE" naming a file, it records the figures the widgets on
/// screen show (`Figures::startLiveRecording`) and looks at them twice a second. A key shown
/// with two values at two looks in a row (one look can fall between two views' updates of one
/// change) is a fault, kept in the file with the time it was first seen; the file says how many
/// looks were made and how many keys the last one saw, and is written whole whenever it changes.
class LiveFigures final : public QObject {
 public:
  /// The file the environment names in a test build; none otherwise.
  static std::optional<std::filesystem::path> file(bool testBuild);

  explicit LiveFigures(std::filesystem::path file, QObject* parent = nullptr);
  ~LiveFigures() override;
  LiveFigures(const LiveFigures&) = delete;
  LiveFigures& operator=(const LiveFigures&) = delete;

  /// One look: the conflicts among `seen`, those also found at the look before kept as faults.
  /// The program's timer calls it with `Figures::shown()`; tests call it with their own.
  void look(const std::vector<Figures::Seen>& seen, const std::string& at);
  /// The file's text: "looks N", "keys N", then each fault ("FAIL <key>: …, first seen <at>").
  std::string text() const;

 private:
  void write() const;

  std::filesystem::path file_;
  QTimer timer_;
  long long looks_{};
  std::size_t keys_{};
  std::set<std::string> last_{};
  /// Each fault once, by its line, with when it was first seen.
  std::map<std::string, std::string> faults_{};
};

}  // namespace qx::app
