/*
 * Flows children into wrapped lines over four passes: horizontal input, horizontal placement,
 * vertical input, vertical placement. The horizontal placement calls BreakLines, which fills
 * lines_ and widths_; the vertical passes reuse those lines, so running them earlier would work
 * from stale ones.
 */
#include "ui/flow_layout_group.h"

#include <algorithm>

#include "ui/layout_utility.h"

namespace zoo::ui {

void FlowLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    float widest = 0.0f, total = 0.0f;
    for (std::size_t i = 0; i < rectChildren_.size(); ++i) {
        float w = LayoutUtility::GetPreferredSize(*rectChildren_[i], Axis::Horizontal);
        widest = std::max(widest, w);
        total += w + (i > 0 ? spacing_.x : 0.0f);
    }
    // The minimum is the widest child, as every child could wrap onto its own line. Three children
    // of 50 with spacing 10 and no padding give 50 and 170.
    SetLayoutInputForAxis(padding().horizontal() + widest, padding().horizontal() + total, -1.0f,
                          0);
}

void FlowLayoutGroup::BreakLines() {
    float inner = std::max(0.0f, rectTransform().rect().width - padding().horizontal());
    lines_.clear();
    widths_.clear();
    Line line;
    for (std::size_t i = 0; i < rectChildren_.size(); ++i) {
        float w =
            std::min(LayoutUtility::GetPreferredSize(*rectChildren_[i], Axis::Horizontal), inner);
        widths_.push_back(w);
        float needed = line.count == 0 ? w : line.width + spacing_.x + w;
        // With an inner width of 100, spacing 10 and children of 60, 30 and 20, the first two need
        // exactly 100 and stay together; the third would need 130 and starts a new line. The count
        // check prevents an empty line before an oversized child.
        if (line.count > 0 && needed > inner) {
            lines_.push_back(line);
            line = Line{i, 0, 0.0f, 0.0f};
            needed = w;
        }
        line.width = needed;
        ++line.count;
    }
    if (line.count > 0) lines_.push_back(line);
}

void FlowLayoutGroup::SetLayoutHorizontal() {
    BreakLines();
    float inner = rectTransform().rect().width - padding().horizontal();
    float alignment = AlignmentOnAxis(0);
    for (const auto& line : lines_) {
        // A line of 60 in an inner width of 100, aligned at 0.5, starts 20 past the left padding.
        float x = padding().left + (inner - line.width) * alignment;
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            SetChildAlongAxis(*rectChildren_[i], 0, x, widths_[i]);
            x += widths_[i] + spacing_.x;
        }
    }
}

void FlowLayoutGroup::CalculateLayoutInputVertical() {
    // Widths are set by now, so wrapped texts report the heights they will have.
    float total = padding().vertical();
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        auto& line = lines_[l];
        line.height = 0.0f;
        for (std::size_t i = line.first; i < line.first + line.count; ++i)
            line.height = std::max(
                line.height, LayoutUtility::GetPreferredSize(*rectChildren_[i], Axis::Vertical));
        total += line.height + (l > 0 ? spacing_.y : 0.0f);
    }
    SetLayoutInputForAxis(total, total, -1.0f, 1);
}

void FlowLayoutGroup::SetLayoutVertical() {
    float alignment = AlignmentOnAxis(1);
    // The stored total includes the padding, which is taken off to leave the height of the lines
    // alone.
    float y = GetStartOffset(1, totalPreferred_[1] - padding().vertical());
    for (const auto& line : lines_) {
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            float h = LayoutUtility::GetPreferredSize(*rectChildren_[i], Axis::Vertical);
            SetChildAlongAxis(*rectChildren_[i], 1, y + (line.height - h) * alignment, h);
        }
        y += line.height + spacing_.y;
    }
}

}  // namespace zoo::ui
