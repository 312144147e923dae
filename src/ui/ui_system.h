#pragma once

#include <cstdint>
#include <vector>

#include "engine/object.h"

namespace zoo::ui {

class Canvas;
class RectTransform;

namespace detail {

/// Per-engine state of the UI toolkit. Made on first use within an Engine; it hooks the canvas
/// update in after LateUpdate and is dropped when that Engine shuts down, so every test engine
/// starts clean.
struct UiState {
    std::vector<engine::Ref<Canvas>> canvases;  // enabled canvases, in enable order
    std::vector<engine::Ref<RectTransform>> dirtyLayoutRoots;
    bool performingLayout = false;
    std::uint64_t layoutRebuilds = 0;
};

/// The state of the current engine; a throwaway one when no engine runs.
UiState& State();

}  // namespace detail
}  // namespace zoo::ui
