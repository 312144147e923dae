#pragma once

namespace zoo::ui {

/// Where content sits inside a box: text alignment and the alignment of a layout group's
/// children. Row-major from the upper left, so value % 3 is the column and value / 3 the row.
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// 0, 0.5 or 1 from the left edge.
inline float HorizontalFraction(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) % 3) * 0.5f;
}
/// 0, 0.5 or 1 from the top edge.
inline float VerticalFractionFromTop(TextAnchor a) {
    return static_cast<float>(static_cast<int>(a) / 3) * 0.5f;
}

}  // namespace zoo::ui
