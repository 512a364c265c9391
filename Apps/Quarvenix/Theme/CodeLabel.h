#pragma once

#include <string>

#include "Theme/Components.h"

namespace qx::app {

/// Rule-language text: shown as written in the fixed-width face, selectable so the trader can
/// copy it into a rule of their own. The face stays through every change of appearance or zoom.
/// A wrapping one is set top-left and grows with its lines; it is laid out so before its text
/// becomes selectable, since a wrap set afterwards leaves its height measured for the wrong face.
class CodeLabel : public ThemedLabel {
  Q_OBJECT
 public:
  CodeLabel(const std::string& text, double size, bool wrap, QWidget* parent = nullptr);

 private:
  void monospace();
};

}  // namespace qx::app
