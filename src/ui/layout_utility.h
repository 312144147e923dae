#pragma once

#include "ui/rect_transform.h"

namespace zoo::ui {

/// Reads the layout sizes of an object from its layout elements (see ILayoutElement).
struct LayoutUtility {
    static float GetMinSize(const RectTransform& rect, Axis axis);
    /// Never below the min size.
    static float GetPreferredSize(const RectTransform& rect, Axis axis);
    static float GetFlexibleSize(const RectTransform& rect, Axis axis);
    /// Whether a layout group should skip this child (inactive, or a layout element says so).
    static bool IsIgnored(const RectTransform& rect);
};

}  // namespace zoo::ui
