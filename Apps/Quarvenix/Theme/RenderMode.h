#pragma once

namespace qx::app {

/// Whether this run draws its screens to image files instead of a window: the render harness
/// of test builds turns it on once at start-up. Views ask only this, and then skip their
/// animations and draw the platform's translucent surfaces opaque, so every image is the
/// settled screen.
namespace RenderMode {

bool drawingImages();
void setDrawingImages(bool on);

}  // namespace RenderMode

}  // namespace qx::app
