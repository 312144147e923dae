#pragma once

#include <cstdint>

#include "ui/rect_transform.h"

namespace zoo::ui {

/// Keeps layout lazy: changes mark the topmost layout root above them dirty, and the canvas
/// update (after LateUpdate, before drawing) rebuilds only the dirty roots. A tree that did not
/// change is not laid out again. A rebuild runs the layout elements' Calculate* bottom-up and
/// the controllers' Set* top-down, the whole horizontal axis first, then the vertical.
struct LayoutRebuilder {
    /// Called by layout components when something that changes sizes changed (children,
    /// activation, text, settings). Ignored while a rebuild runs: that is its own doing.
    static void MarkLayoutForRebuild(RectTransform& rect);
    /// The same for the rectangle of a layout component's object (nothing while it is being
    /// destroyed).
    static void MarkLayoutForRebuild(const engine::Component& component);
    /// Lays out the tree under root now (for code that must read sizes in the same frame).
    static void ForceRebuildLayoutImmediate(RectTransform& root);
    /// Rebuilds every dirty root; run by the canvas update.
    static void RebuildDirty();
    /// Layout roots rebuilt since the engine started (benchmarks and tests read it).
    static std::uint64_t rebuildCount();
    /// Dirty roots waiting for the next canvas update.
    static std::size_t pendingCount();
};

}  // namespace zoo::ui
