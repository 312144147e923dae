#pragma once

#include <string>

#include "gfx/text_layout.h"
#include "ui/graphic.h"
#include "ui/layout_interfaces.h"

namespace zoo::ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

/// A UTF-8 text in its rectangle, with rich-text tags (<b>, <i>, <color>, <size>), alignment
/// and word wrapping. Font sizes are in canvas units. As a layout element its preferred width
/// is the text on one line, its preferred height the text wrapped to the rectangle's current
/// width; measurements are cached until something that changes them changes.
class Text : public Graphic, public ILayoutElement {
  public:
    enum class HorizontalWrapMode { Wrap, Overflow };

    TextAnchor alignment = TextAnchor::UpperLeft;

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return fontStyle_; }
    void SetFontStyle(FontStyle style);
    bool supportRichText() const { return richText_; }
    void SetSupportRichText(bool on);
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing);
    HorizontalWrapMode horizontalOverflow() const { return wrapMode_; }
    void SetHorizontalOverflow(HorizontalWrapMode mode);
    bool wraps() const { return wrapMode_ == HorizontalWrapMode::Wrap; }

    /// The drawing layer's style at a canvas scale (font size in pixels = size x scale).
    gfx::TextStyle StyleAt(float scale) const;

    float minWidth() const override { return 0.0f; }
    float preferredWidth() const override;
    float minHeight() const override { return 0.0f; }
    float preferredHeight() const override;

    void Populate(DrawList& list, const GraphicPlacement& placement) const override;

  private:
    void Changed();
    std::string text_;
    int fontSize_ = 14;
    FontStyle fontStyle_ = FontStyle::Normal;
    bool richText_ = true;
    float lineSpacing_ = 1.0f;
    HorizontalWrapMode wrapMode_ = HorizontalWrapMode::Wrap;
    mutable bool widthValid_ = false;
    mutable float preferredWidth_ = 0.0f;
    mutable bool heightValid_ = false;
    mutable float heightForWidth_ = 0.0f;
    mutable float preferredHeight_ = 0.0f;
};

}  // namespace zoo::ui
