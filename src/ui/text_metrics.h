#pragma once

#include <memory>
#include <string_view>

#include "engine/vec.h"
#include "gfx/text_layout.h"

namespace zoo::ui {

/// How texts are measured for layout. The default measures with the drawing layer's fonts
/// (gfx::MeasureText), so layouts fit what is drawn; tests may install metrics with round
/// numbers. Sizes are in the units of the style's font size.
class ITextMetrics {
  public:
    virtual ~ITextMetrics() = default;
    /// The size of the laid-out text, wrapped at maxWidth when it is above 0.
    virtual engine::Vec2 Measure(std::string_view text, const gfx::TextStyle& style,
                                 float maxWidth) = 0;
};

/// Replaces the process's text metrics; nullptr restores the fonts'.
void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics);
ITextMetrics& GetTextMetrics();

}  // namespace zoo::ui
