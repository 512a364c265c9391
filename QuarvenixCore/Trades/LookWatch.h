#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Foundation/Date.h"
#include "Records/ReviewMark.h"

namespace qx {

/// Which saved review marks count as what the trader saw last: the marks as they stood when
/// the last look at the overview of a few seconds or more ended, handed back once when the
/// trader returns after a long absence. A plain value driven from one thread; never saved.
class LookWatch {
 public:
  using Marks = std::map<std::string, ReviewMark>;

  /// How long after the remembered look the trader must come back, in seconds.
  static constexpr double away = 14'400;
  /// The shortest look that is remembered, in seconds.
  static constexpr double glance = 3;

  /// Whether the overview is in front of the trader at `at`. `marks` is read only when a
  /// look long enough to remember ends.
  void front(bool inFront, const std::function<Marks()>& marks, Date at);
  /// The remembered marks, once, when the trader comes back `away` seconds or more after the
  /// remembered look ended; none while a look runs or nothing is remembered.
  std::optional<Marks> back(Date at);

 private:
  struct Saw {
    Marks marks;
    Date at{};
  };
  std::optional<Date> since_{};
  std::optional<Saw> saw_{};
};

}  // namespace qx
