#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/vec.h"
#include "ui/text_anchor.h"

namespace zoo::ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

/// How a text is set: what measuring and drawing both need.
struct TextStyle {
    /// Font name; empty for the default font.
    std::string font;
    /// Size in canvas units.
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    /// Reads <b>, <i>, <color=...>, <size=...> as formatting instead of text.
    bool richText = true;
    float lineSpacing = 1.0f;
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Breaks lines at word boundaries to fit the width.
    bool wrap = true;
};

/// Measures text as the drawing layer will draw it (the drawing layer's fonts implement it).
/// Sizes are in canvas units, at the style's font size.
class ITextMetrics {
  public:
    virtual ~ITextMetrics() = default;
    /// The size of the laid-out text; maxWidth <= 0, or wrap off, sets it on one line per
    /// explicit line break.
    virtual engine::Vec2 Measure(std::string_view text, const TextStyle& style, float maxWidth) = 0;
};

/// The process's text measurer. Without one, every text measures zero (nothing to draw with).
void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics);
ITextMetrics* GetTextMetrics();

}  // namespace zoo::ui
