#pragma once

#include <string>

#include "engine/event.h"
#include "gfx/input.h"
#include "ui/image.h"
#include "ui/selectable.h"
#include "ui/text.h"

namespace zoo::ui {

/// A one-line text box. Selecting it (press or click) starts editing with the caret at the end;
/// while it is selected, the frame's typing (gfx::Input) edits it:
/// text is inserted at the caret (up to characterLimit code points, 0 for none);
/// Backspace, Delete, Left, Right, Home and End edit and move; Enter submits (onSubmit, then
/// onEndEdit) and stops editing; Escape stops editing and restores the text it had when editing
/// began; deselecting ends editing (onEndEdit). textComponent shows the text, or one
/// asteriskChar per character for passwords; placeholder shows while the text is empty. The
/// caret blinks while editing.
class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
  public:
    enum class ContentType { Standard, Password };

    ContentType contentType = ContentType::Standard;
    char asteriskChar = '*';
    int characterLimit = 0;
    engine::Ref<Text> textComponent;
    engine::Ref<Graphic> placeholder;
    /// Blinks per second; 0 keeps the caret on.
    float caretBlinkRate = 0.85f;
    float caretWidth = 2.0f;

    engine::Event<const std::string&> onValueChanged;
    engine::Event<const std::string&> onEndEdit;
    engine::Event<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    /// Replaces the text (cut to the limit); raises onValueChanged when it changed.
    void SetText(std::string text);
    bool isFocused() const { return focused_; }
    /// In characters (code points) from the start.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int position);
    /// Whether the caret is drawn in this frame.
    bool caretVisible() const;

    void ActivateInputField();
    void DeactivateInputField();

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    /// Takes the frame's typed text, then its editing keys.
    void OnUpdateSelected(BaseEventData& e) override;

  private:
    void Insert(const std::string& utf8);
    void HandleKey(gfx::Key key);
    void Changed();
    void UpdateLabel();
    void UpdateCaret();
    std::string DisplayText() const;

    std::string text_;
    std::string originalText_;
    int caret_ = 0;
    bool focused_ = false;
    double blinkStart_ = 0.0;
    engine::Ref<Image> caretImage_;
};

}  // namespace zoo::ui
