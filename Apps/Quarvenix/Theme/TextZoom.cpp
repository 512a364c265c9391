/*
 * Keeps one text scale factor and turns lengths and control sizes into scaled ones. A factor
 * enters through `load` or through `setScale`, which `larger` and `smaller` also go through;
 * `setScale` writes to the store and tells the observers, while `load` tells none. The free
 * `zoomed` and `zoomStep` read the shared instance. The appearance functions hold no state and
 * convert that setting between enum, stored text and title.
 */
#include "Theme/TextZoom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/Defaults.h"
#include "Foundation/L10n.h"

namespace qx::app {

ControlSize shifted(ControlSize size, int places) {
  if (places == 0) return size;
  const int last = static_cast<int>(ControlSize::extraLarge);
  // Relies on the enumerators running from 0 without gaps: large (3) moved by 2 gives 5, held at
  // extraLarge (4).
  return static_cast<ControlSize>(std::clamp(static_cast<int>(size) + places, 0, last));
}

std::string_view rawValue(Appearance appearance) {
  switch (appearance) {
    case Appearance::system: return "system";
    case Appearance::light: return "light";
    case Appearance::dark: return "dark";
  }
  return "system";
}

std::optional<Appearance> appearanceFromRaw(std::string_view raw) {
  for (Appearance appearance : kAllAppearances)
    if (rawValue(appearance) == raw) return appearance;
  return std::nullopt;
}

std::string title(Appearance appearance) {
  switch (appearance) {
    case Appearance::system: return L10n("System");  // Appearance: follow the system's light or dark mode
    case Appearance::light: return L10n("Light");    // Appearance
    case Appearance::dark: return L10n("Dark");      // Appearance
  }
  return {};
}

Appearance storedAppearance(const Defaults& store) {
  const auto raw = store.text("appearance");
  return raw ? appearanceFromRaw(*raw).value_or(Appearance::system) : Appearance::system;
}

namespace {

// Only the exact steps count; a hand-edited or older factor starts at the usual size.
bool isStep(double factor) { return std::find(TextZoom::steps.begin(), TextZoom::steps.end(), factor) != TextZoom::steps.end(); }

}  // namespace

TextZoom::TextZoom(Defaults& store) { load(store); }

TextZoom& TextZoom::shared() {
  static TextZoom zoom;
  return zoom;
}

void TextZoom::load(Defaults& store) {
  // Only the pointer is kept, so the store must outlive this object or the next `load`.
  store_ = &store;
  // 0 is not a step, so an absent setting ends at 1.0 below.
  const double stored = store.real(kKey).value_or(0);
  scale_ = isStep(stored) ? stored : 1.0;
}

bool TextZoom::setScale(double factor) {
  if (!isStep(factor)) return false;
  if (store_) store_->set(kKey, factor);
  if (factor == scale_) return true;
  // Set before the observers run, so one that calls `zoomed` gets the new size.
  scale_ = factor;
  // A copy: an observer may stop observing while it is told.
  const auto observers = observers_;
  for (const auto& [handle, observer] : observers) observer(scale_);
  return true;
}

void TextZoom::larger() {
  for (double step : steps)
    if (step > scale_) {
      setScale(step);
      // `setScale` has changed `scale_`, so going on would climb through every remaining step.
      return;
    }
}

void TextZoom::smaller() {
  for (auto step = steps.rbegin(); step != steps.rend(); ++step)
    if (*step < scale_) {
      setScale(*step);
      return;
    }
}

double TextZoom::zoomed(double length) const {
  if (!std::isfinite(length)) return 0;
  if (paused_ || scale_ == 1.0) return length;
  // At 1.5, a length of 13 gives 19.5 and becomes 20.
  return std::round(length * scale_);  // halves away from zero
}

int TextZoom::zoomStep() const {
  if (paused_) return 0;
  if (scale_ >= 1.3) return 1;
  if (scale_ < 1.0) return -1;
  return 0;
}

int TextZoom::observe(Observer observer) {
  // Handles count up and are not reused after `unobserve`, so an old handle cannot remove a later
  // observer.
  const int handle = nextHandle_++;
  observers_.emplace(handle, std::move(observer));
  return handle;
}

void TextZoom::unobserve(int handle) { observers_.erase(handle); }

double zoomed(double length) { return TextZoom::shared().zoomed(length); }
int zoomStep() { return TextZoom::shared().zoomStep(); }

}  // namespace qx::app
