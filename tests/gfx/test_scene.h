#pragma once

#include "gfx/display.h"

namespace zoo::gfx::testing {

/// The fixed picture of the screenshot checks, in the current scene: a camera over a board of
/// cells, placeholder unit sprites overlapping by sorting order with a power label, and a UI
/// canvas (the UI toolkit) with a horizontally filled image, UTF-8 rich text and a canvas group
/// at half alpha.
/// Drawn the same headless and in a window of the same size.
void BuildTestScene(Display& display);

constexpr int kTestSceneWidth = 360;
constexpr int kTestSceneHeight = 640;

}  // namespace zoo::gfx::testing
