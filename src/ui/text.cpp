#include "ui/text.h"

#include "ui/draw_list.h"
#include "ui/rect_transform.h"

namespace zoo::ui {

namespace {
std::shared_ptr<ITextMetrics>& Metrics() {
    static std::shared_ptr<ITextMetrics> metrics;
    return metrics;
}
}  // namespace

void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics) {
    Metrics() = std::move(metrics);
}

ITextMetrics* GetTextMetrics() {
    return Metrics().get();
}

void Text::Changed() {
    widthValid_ = false;
    heightValid_ = false;
    SetLayoutDirty();
}

void Text::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Changed();
}

void Text::SetFont(std::string font) {
    if (font == style_.font) return;
    style_.font = std::move(font);
    Changed();
}

void Text::SetFontSize(int size) {
    if (size == style_.fontSize) return;
    style_.fontSize = size;
    Changed();
}

void Text::SetFontStyle(FontStyle style) {
    if (style == style_.fontStyle) return;
    style_.fontStyle = style;
    Changed();
}

void Text::SetSupportRichText(bool on) {
    if (on == style_.richText) return;
    style_.richText = on;
    Changed();
}

void Text::SetLineSpacing(float spacing) {
    if (spacing == style_.lineSpacing) return;
    style_.lineSpacing = spacing;
    Changed();
}

void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    bool wrap = mode == HorizontalWrapMode::Wrap;
    if (wrap == style_.wrap) return;
    style_.wrap = wrap;
    Changed();
}

TextStyle Text::style() const {
    TextStyle s = style_;
    s.alignment = alignment;
    return s;
}

float Text::preferredWidth() const {
    if (!widthValid_) {
        auto* m = GetTextMetrics();
        preferredWidth_ = m && !text_.empty() ? m->Measure(text_, style_, 0.0f).x : 0.0f;
        widthValid_ = true;
    }
    return preferredWidth_;
}

float Text::preferredHeight() const {
    float width = style_.wrap ? rectTransform().rect().width : 0.0f;
    if (!heightValid_ || width != heightForWidth_) {
        auto* m = GetTextMetrics();
        preferredHeight_ = m && !text_.empty() ? m->Measure(text_, style_, width).y : 0.0f;
        heightForWidth_ = width;
        heightValid_ = true;
    }
    return preferredHeight_;
}

void Text::Populate(DrawList& list, const GraphicPlacement& p) const {
    if (text_.empty()) return;
    list.items.push_back(DrawItem::For(DrawItem::Kind::Text, *this, p));
}

}  // namespace zoo::ui
