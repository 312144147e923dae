#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/object.h"
#include "ui/input.h"

namespace zoo::ui {

class Canvas;
class RectTransform;

namespace detail {

/// Per-engine state of the UI toolkit. Made on first use within an Engine; it hooks the frame
/// (input before Start/Update, canvas update after LateUpdate, drawing in the draw phase) and
/// is dropped when that Engine shuts down, so every test engine starts clean.
struct UiState {
    std::vector<engine::Ref<Canvas>> canvases;  // enabled canvases, in enable order
    std::vector<engine::Ref<RectTransform>> dirtyLayoutRoots;
    bool performingLayout = false;
    std::uint64_t layoutRebuilds = 0;
    InputQueue input;
    /// Window size in pixels; the window layer keeps it current.
    engine::Vec2 screenSize{1080.0f, 1920.0f};
    /// Draws the canvases; installed by the drawing layer, empty when headless without one.
    std::function<void()> drawCanvases;
};

/// The state of the current engine; a throwaway one when no engine runs.
UiState& State();

}  // namespace detail
}  // namespace zoo::ui
