#pragma once

#include <string>

#include "ui/graphic.h"
#include "ui/layout_interfaces.h"
#include "ui/text_metrics.h"

namespace zoo::ui {

/// A UTF-8 text in its rectangle, with rich-text tags, alignment and word wrapping. As a
/// layout element its preferred width is the text on one line, its preferred height the text
/// wrapped to the rectangle's current width; measurements are cached until something that
/// changes them changes.
class Text : public Graphic, public ILayoutElement {
  public:
    enum class HorizontalWrapMode { Wrap, Overflow };
    enum class VerticalWrapMode { Truncate, Overflow };

    TextAnchor alignment = TextAnchor::UpperLeft;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    const std::string& font() const { return style_.font; }
    void SetFont(std::string font);
    int fontSize() const { return style_.fontSize; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return style_.fontStyle; }
    void SetFontStyle(FontStyle style);
    bool supportRichText() const { return style_.richText; }
    void SetSupportRichText(bool on);
    float lineSpacing() const { return style_.lineSpacing; }
    void SetLineSpacing(float spacing);
    HorizontalWrapMode horizontalOverflow() const {
        return style_.wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    }
    void SetHorizontalOverflow(HorizontalWrapMode mode);

    /// The style as drawn (alignment included).
    TextStyle style() const;

    float minWidth() const override { return 0.0f; }
    float preferredWidth() const override;
    float minHeight() const override { return 0.0f; }
    float preferredHeight() const override;

    void Populate(DrawList& list, const GraphicPlacement& placement) const override;

  private:
    void Changed();
    std::string text_;
    TextStyle style_;
    mutable bool widthValid_ = false;
    mutable float preferredWidth_ = 0.0f;
    mutable bool heightValid_ = false;
    mutable float heightForWidth_ = 0.0f;
    mutable float preferredHeight_ = 0.0f;
};

}  // namespace zoo::ui
