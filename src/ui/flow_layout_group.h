#pragma once

#include <vector>

#include "ui/layout_group.h"

namespace zoo::ui {

/// Places the children at their preferred sizes left to right, wrapping onto a new line when
/// the next child would pass the inner width (a child wider than that gets a line to itself and
/// is narrowed to fit). Each line is aligned across by the child alignment, the block of lines
/// down; children in a line align vertically by it too. Its preferred width is everything on
/// one line, its preferred height that of the lines at the current width.
class FlowLayoutGroup : public LayoutGroup {
  public:
    Vec2 spacing() const { return spacing_; }
    void SetSpacing(Vec2 s) { SetProperty(spacing_, s); }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

  private:
    struct Line {
        std::size_t first = 0;
        std::size_t count = 0;
        float width = 0.0f;
        float height = 0.0f;
    };
    void BreakLines();
    std::vector<Line> lines_;
    std::vector<float> widths_;
    Vec2 spacing_{};
};

}  // namespace zoo::ui
