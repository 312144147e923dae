#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vec.h"
#include "gfx/color.h"
#include "gfx/font.h"

namespace zoo::gfx {

/// Where text sits in its box.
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

struct TextStyle {
    /// Pixels (the UI passes its font size times the canvas scale factor).
    float fontSize = 32.0f;
    Color color = Color::white();
    bool bold = false;
    bool italic = false;
    /// Reads the rich-text tags (see ParseRichText); off: the text is shown as written.
    bool richText = true;
    /// Multiplies the font's line height.
    float lineSpacing = 1.0f;
    /// Pixels per unit of a size tag's number (the UI passes its canvas scale factor, so
    /// `<size=48>` keeps its proportion to `fontSize` at every screen size).
    float sizeUnit = 1.0f;

    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

/// A run of one font and colour on a line.
struct TextRun {
    std::string text;
    FontKey font;
    Color color;
    /// From the line's left edge, pixels.
    float x = 0.0f;
    float width = 0.0f;
    /// The font's ascent; runs of a line share its baseline.
    float ascent = 0.0f;
};

struct TextLine {
    std::vector<TextRun> runs;
    float width = 0.0f;
    /// Distance from the layout's top edge down to this line's top, pixels.
    float offset = 0.0f;
    float height = 0.0f;
    /// Distance from the line's top down to its baseline.
    float ascent = 0.0f;
};

/// Text broken into lines and runs, independent of where it is drawn. `Renderer::DrawText`
/// places it in a box with an anchor.
struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0.0f;   // the widest line
    float height = 0.0f;  // all lines
};

/// Lays text out with its line breaks ("\n") and, with `maxWidth` > 0, wraps it at spaces to that
/// width (a word wider than the whole width is broken between characters; the spaces at a wrap
/// are dropped). Results are cached by text, style and width, so a text laid out every frame
/// is broken once. Works headless. Main thread only.
std::shared_ptr<const TextLayout> LayoutText(std::string_view text, const TextStyle& style,
                                             float maxWidth = 0.0f);

/// The size the text needs: its widest line and total height (wrapped at `maxWidth` when > 0).
engine::Vec2 MeasureText(std::string_view text, const TextStyle& style, float maxWidth = 0.0f);

/// Drops cached layouts (fonts keep their own cache).
void ClearTextLayoutCache();

}  // namespace zoo::gfx
