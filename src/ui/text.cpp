/*
 * Measures a UI text for the layout system and queues it for drawing. Setters that change a value
 * drop the cached sizes and mark the layout dirty; the preferred sizes are then measured again
 * when next read. Measuring goes through a replaceable metrics object and uses scale 1, so layout
 * sizes stay in canvas units, while drawing gets the placement's scale.
 */
#include "ui/text.h"

#include <algorithm>
#include <cmath>

#include "ui/draw_list.h"
#include "ui/rect_transform.h"
#include "ui/text_metrics.h"

namespace zoo::ui {

namespace {
class FontMetrics : public ITextMetrics {
  public:
    engine::Vec2 Measure(std::string_view text, const gfx::TextStyle& style,
                         float maxWidth) override {
        return gfx::MeasureText(text, style, maxWidth);
    }
};

std::shared_ptr<ITextMetrics>& Installed() {
    static std::shared_ptr<ITextMetrics> metrics;
    return metrics;
}
}  // namespace

// Passing null brings back the built-in font measuring, since GetTextMetrics falls back to it when
// nothing is installed.
void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics) {
    Installed() = std::move(metrics);
}

ITextMetrics& GetTextMetrics() {
    static FontMetrics fonts;
    auto& m = Installed();
    return m ? *m : fonts;
}

void Text::Changed() {
    widthValid_ = false;
    heightValid_ = false;
    SetLayoutDirty();
}

template <class T>
static bool Assign(T& field, T value) {
    // An equal value stops here, so setting the same text every frame keeps the cached sizes and
    // triggers no layout.
    if (field == value) return false;
    field = std::move(value);
    return true;
}

void Text::SetText(std::string text) {
    if (Assign(text_, std::move(text))) Changed();
}
void Text::SetFontSize(int size) {
    if (Assign(fontSize_, size)) Changed();
}
void Text::SetFontStyle(FontStyle style) {
    if (Assign(fontStyle_, style)) Changed();
}
void Text::SetSupportRichText(bool on) {
    if (Assign(richText_, on)) Changed();
}
void Text::SetLineSpacing(float spacing) {
    if (Assign(lineSpacing_, spacing)) Changed();
}
void Text::SetHorizontalOverflow(HorizontalWrapMode mode) {
    if (Assign(wrapMode_, mode)) Changed();
}

gfx::TextStyle Text::StyleAt(float scale) const {
    gfx::TextStyle s;
    // Whole pixels: a scale animation would otherwise open a font for every frame's size.
    s.fontSize = std::max(1.0f, std::round(static_cast<float>(fontSize_) * scale));
    s.bold = fontStyle_ == FontStyle::Bold || fontStyle_ == FontStyle::BoldAndItalic;
    s.italic = fontStyle_ == FontStyle::Italic || fontStyle_ == FontStyle::BoldAndItalic;
    s.richText = richText_;
    s.lineSpacing = lineSpacing_;
    // Size tags follow the rounded size, so they keep their proportion and the cached layouts.
    s.sizeUnit = fontSize_ > 0 ? s.fontSize / static_cast<float>(fontSize_) : scale;
    return s;
}

float Text::preferredWidth() const {
    if (!widthValid_) {
        preferredWidth_ =
            text_.empty() ? 0.0f : GetTextMetrics().Measure(text_, StyleAt(1.0f), 0.0f).x;
        widthValid_ = true;
    }
    return preferredWidth_;
}

// The rectangle's width can change without Changed() running, so the cached height also remembers
// the width it was measured for. Text that does not wrap uses width 0 throughout, so resizing
// never causes a new measurement.
float Text::preferredHeight() const {
    float width = wraps() ? rectTransform().rect().width : 0.0f;
    if (!heightValid_ || width != heightForWidth_) {
        preferredHeight_ =
            text_.empty() ? 0.0f : GetTextMetrics().Measure(text_, StyleAt(1.0f), width).y;
        heightForWidth_ = width;
        heightValid_ = true;
    }
    return preferredHeight_;
}

// Size 14 at scale 0.05 gives 0.7 pixels and is skipped; StyleAt alone would raise it to 1.
void Text::Populate(DrawList& list, const GraphicPlacement& p) const {
    // A text scaled to nothing (a pop-in starting at 0) has no font size to draw at.
    if (text_.empty() || static_cast<float>(fontSize_) * p.scale < 1.0f) return;
    list.items.push_back(DrawItem::For(DrawItem::Kind::Text, *this, p));
}

}  // namespace zoo::ui
