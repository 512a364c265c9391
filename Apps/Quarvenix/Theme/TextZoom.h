#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qx {
class Defaults;
}

namespace qx::app {

/// The platform's control sizes, smallest first.
enum class ControlSize { mini, small, regular, large, extraLarge };

/// `size` moved `places` along the order of ControlSize, held at both ends.
ControlSize shifted(ControlSize size, int places);

/// The appearance setting, kept under "appearance": follow the system, light or dark.
enum class Appearance { system, light, dark };

inline constexpr std::array<Appearance, 3> kAllAppearances = {Appearance::system, Appearance::light, Appearance::dark};
std::string_view rawValue(Appearance appearance);
/// None for any text but the three raw values.
std::optional<Appearance> appearanceFromRaw(std::string_view raw);
/// The localised title ("System", "Light", "Dark").
std::string title(Appearance appearance);
/// The stored setting; `system` when absent or not one of the raw values.
Appearance storedAppearance(const Defaults& store);

/// The one text size of the application: a factor in five steps that every zoomed length,
/// font and control size follows. Kept in the settings under "textZoom"; every assignment
/// is written through. Lives on the GUI thread.
class TextZoom {
 public:
  static constexpr std::array<double, 5> steps = {0.85, 1.0, 1.15, 1.3, 1.5};
  static constexpr std::string_view kKey = "textZoom";

  /// At 1.0, remembering nothing until `load`.
  TextZoom() = default;
  /// Reads the stored factor: exactly one of the steps is taken, anything else gives 1.0.
  explicit TextZoom(Defaults& store);

  /// The application's instance. The application loads it from its settings at start-up.
  static TextZoom& shared();
  void load(Defaults& store);

  double scale() const { return scale_; }
  /// Stores `factor` (also when unchanged) and tells the observers when it changed. A
  /// factor that is not one of the steps is refused: false, and nothing changes.
  bool setScale(double factor);
  /// One step larger or smaller; nothing happens (and nothing is stored) at either end.
  void larger();
  void smaller();
  void usual() { setScale(1.0); }

  /// While paused, lengths, fonts and control sizes act as at 1.0 (for images rendered at the
  /// usual size). Changing the flag tells no observer.
  bool paused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }

  /// `length` at the current text size: unchanged at 1.0 or while paused, else scaled and
  /// rounded to a whole point, halves away from zero. A length that is not finite gives 0.
  double zoomed(double length) const;
  /// How many control sizes the text size moves controls: −1 below 1.0, +1 from 1.3.
  int zoomStep() const;

  using Observer = std::function<void(double scale)>;
  /// Called after every change of the factor; returns a handle for `unobserve`.
  int observe(Observer observer);
  void unobserve(int handle);

 private:
  double scale_ = 1.0;
  bool paused_ = false;
  Defaults* store_ = nullptr;
  std::map<int, Observer> observers_;
  int nextHandle_ = 0;
};

/// The shared instance's `zoomed` and `zoomStep`.
double zoomed(double length);
int zoomStep();

}  // namespace qx::app
