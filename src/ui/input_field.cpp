/*
 * Edits one line of UTF-8 text with a caret counted in code points, so edits at the caret first
 * turn its position into byte offsets. Typed text and keys enter through OnUpdateSelected and go
 * on to Insert and HandleKey; a changed text ends in Changed, which refreshes label and caret
 * before raising onValueChanged. ActivateInputField starts editing and keeps the text that Escape
 * restores; DeactivateInputField ends it and raises onEndEdit. The caret is an Image under the
 * label, created when it is first visible and refreshed on each Update.
 */
#include "ui/input_field.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/time.h"
#include "ui/event_system.h"
#include "ui/layout_element.h"
#include "ui/rect_transform.h"
#include "ui/text_metrics.h"

namespace zoo::ui {

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from bytes that
// begin a character.
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
int CodePoints(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}
/// Byte offset of the code point with that index (the end when past it).
std::size_t ByteOffset(const std::string& s, int index) {
    std::size_t i = 0;
    for (int n = 0; i < s.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
        // n counts the characters begun before i. In "aéb" with index 2, bytes 0 and 1 begin
        // characters 0 and 1, byte 2 is a continuation, and 3 is returned.
        if (n++ == index) return i;
    }
    return s.size();
}
/// The typed text without control characters (line breaks, tabs) or broken sequences.
std::string Printable(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // A stray byte or a sequence cut off by the end costs one byte, and the scan resumes right
        // after it.
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        bool valid = true;
        for (std::size_t k = 1; k < len; ++k)
            valid = valid && IsContinuation(static_cast<unsigned char>(s[i + k]));
        if (valid && (len > 1 || (c >= 0x20 && c != 0x7F))) out.append(s, i, len);
        // A broken sequence also advances by one byte only: of the bytes E2 41 42, E2 is dropped
        // and "AB" is kept.
        i += valid ? len : 1;
    }
    return out;
}
}  // namespace

// The text is cleaned and cut before the comparison, so input that reduces to the current text
// raises nothing. The caret moves only if the new text is shorter than its position, and
// originalText_ stays, so Escape still returns to the text from the start of editing.
void InputField::SetText(std::string text) {
    text = Printable(text);
    if (characterLimit > 0 && CodePoints(text) > characterLimit)
        text.resize(ByteOffset(text, characterLimit));
    if (text == text_) return;
    text_ = std::move(text);
    caret_ = std::min(caret_, CodePoints(text_));
    Changed();
}

// Clamping here lets the Left and Right keys pass caret_ - 1 or caret_ + 1 unchecked. Restarting
// the blink shows the caret at once after a move.
void InputField::SetCaretPosition(int position) {
    caret_ = std::clamp(position, 0, CodePoints(text_));
    blinkStart_ = engine::Time::unscaledTime();
}

bool InputField::caretVisible() const {
    if (!focused_) return false;
    if (caretBlinkRate <= 0.0f) return true;
    // At a rate of 0.85 the period is about 1.18 s, and the caret shows for the first 0.59 s after
    // blinkStart_. The test above keeps a zero rate out of this division.
    double period = 1.0 / caretBlinkRate;
    return std::fmod(engine::Time::unscaledTime() - blinkStart_, period) < period * 0.5;
}

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    // Selection and click both lead here, so a second call while editing must not replace the text
    // Escape restores.
    if (!focused_) originalText_ = text_;
    focused_ = true;
    SetCaretPosition(CodePoints(text_));
    UpdateCaret();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so ending again, from a listener or a later deselect, returns
    // early and onEndEdit fires once per edit.
    focused_ = false;
    UpdateCaret();
    onEndEdit.Invoke(text_);
}

void InputField::Start() {
    UpdateLabel();
}

void InputField::Update() {
    Selectable::Update();
    if (focused_ && !IsInteractable()) DeactivateInputField();
    UpdateCaret();
}

void InputField::OnDisable() {
    DeactivateInputField();
    Selectable::OnDisable();
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

// Enter and Escape stop editing without touching the selection here, so a click can start it
// again.
void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData&) {
    if (!focused_) return;
    Insert(Printable(gfx::Input::textInput()));
    for (gfx::Key key : gfx::Input::keysDown()) {
        // Enter, Escape or a listener may have ended editing; the frame's remaining keys are then
        // dropped.
        if (!focused_) break;
        HandleKey(key);
    }
}

void InputField::HandleKey(gfx::Key key) {
    using gfx::Key;
    int length = CodePoints(text_);
    switch (key) {
        case Key::Backspace:
            if (caret_ > 0) {
                // Erases a whole character, not a byte: in "aé" with the caret at 2 the range is
                // bytes 1 to 3.
                std::size_t from = ByteOffset(text_, caret_ - 1), to = ByteOffset(text_, caret_);
                text_.erase(from, to - from);
                --caret_;
                Changed();
            }
            break;
        case Key::Delete:
            if (caret_ < length) {
                std::size_t from = ByteOffset(text_, caret_), to = ByteOffset(text_, caret_ + 1);
                text_.erase(from, to - from);
                Changed();
            }
            break;
        case Key::Left:
            SetCaretPosition(caret_ - 1);
            break;
        case Key::Right:
            SetCaretPosition(caret_ + 1);
            break;
        case Key::Home:
            SetCaretPosition(0);
            break;
        case Key::End:
            SetCaretPosition(length);
            break;
        case Key::Enter:
            onSubmit.Invoke(text_);
            DeactivateInputField();
            break;
        case Key::Escape:
            // The caret is set before Changed, which measures the text up to it. An unchanged text
            // raises only onEndEdit.
            if (text_ != originalText_) {
                text_ = originalText_;
                caret_ = CodePoints(text_);
                Changed();
            }
            DeactivateInputField();
            break;
        case Key::Tab:
            break;
    }
    UpdateCaret();
}

// Expects text already passed through Printable. With a limit of 5 and 3 characters present, room
// is 2 and only the first two new characters go in; a full field raises nothing.
void InputField::Insert(const std::string& utf8) {
    if (utf8.empty()) return;
    std::string add = utf8;
    if (characterLimit > 0) {
        int room = characterLimit - CodePoints(text_);
        if (room <= 0) return;
        if (CodePoints(add) > room) add.resize(ByteOffset(add, room));
    }
    text_.insert(ByteOffset(text_, caret_), add);
    caret_ += CodePoints(add);
    Changed();
}

void InputField::Changed() {
    blinkStart_ = engine::Time::unscaledTime();
    UpdateLabel();
    UpdateCaret();
    onValueChanged.Invoke(text_);
}

std::string InputField::DisplayText() const {
    // One single-byte mask character per code point keeps caret_ valid as an index into the
    // displayed string, which UpdateCaret relies on.
    if (contentType == ContentType::Password)
        return std::string(static_cast<std::size_t>(CodePoints(text_)), asteriskChar);
    return text_;
}

void InputField::UpdateLabel() {
    if (auto* t = textComponent.get()) t->SetText(DisplayText());
    if (auto* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::UpdateCaret() {
    auto* label = textComponent.get();
    if (!label) return;
    bool visible = caretVisible();
    if (!caretImage_ && !visible) return;
    if (!caretImage_) {
        auto* go = engine::GameObject::Create("Caret", &label->transform());
        if (!go) return;
        auto* rt = go->AddComponent<RectTransform>();
        rt->SetAnchors({0.0f, 0.5f}, {0.0f, 0.5f});
        rt->SetPivot({0.0f, 0.5f});
        // Keeps a layout group on the label from placing the caret as one of its children.
        go->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
        auto* image = go->AddComponent<Image>();
        image->raycastTarget = false;
        caretImage_.Reset(image);
    }
    Image& caret = *caretImage_;
    caret.SetEnabled(visible);
    if (!visible) return;
    gfx::TextStyle style = label->StyleAt(1.0f);
    std::string display = DisplayText();
    ITextMetrics& metrics = GetTextMetrics();
    std::string_view shown(display);
    float before = metrics.Measure(shown.substr(0, ByteOffset(display, caret_)), style, 0.0f).x;
    float full = metrics.Measure(shown, style, 0.0f).x;
    float width = label->rectTransform().rect().width;
    // Free space left of the text by alignment: a label 200 wide with text 80 wide and a fraction
    // of 0.5 starts at 60. With 30 of text before the caret, its x is 90, counted from the left
    // edge the anchors sit on.
    float start = (width - full) * HorizontalFraction(label->alignment);
    caret.color = label->color;
    caret.rectTransform().SetSizeDelta({caretWidth, static_cast<float>(label->fontSize())});
    caret.rectTransform().SetAnchoredPosition({start + before, 0.0f});
}

}  // namespace zoo::ui
