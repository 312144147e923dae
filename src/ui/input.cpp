/*
 * Records each reported input as an InputEvent at the end of the shared pending queue, keeping the
 * order of the calls. The feeding functions leave the polled fields alone, so pointerHeld() called
 * right after PointerDown() still gives the earlier value.
 */
#include "ui/input.h"

#include "ui/ui_system.h"

namespace zoo::ui {

namespace {
void Push(InputEvent e) {
    detail::State().input.pending.push_back(std::move(e));
}
InputEvent Pointer(InputEvent::Kind kind, Vec2 p, bool touch) {
    InputEvent e;
    e.kind = kind;
    e.position = p;
    e.touch = touch;
    return e;
}
}  // namespace

void Input::PointerDown(Vec2 p, bool touch) {
    Push(Pointer(InputEvent::Kind::PointerDown, p, touch));
}
void Input::PointerMove(Vec2 p, bool touch) {
    Push(Pointer(InputEvent::Kind::PointerMove, p, touch));
}
void Input::PointerUp(Vec2 p, bool touch) {
    Push(Pointer(InputEvent::Kind::PointerUp, p, touch));
}
// The event carries the pointer position as well as the wheel steps, and is never marked as touch.
void Input::Scroll(Vec2 p, Vec2 wheel) {
    InputEvent e = Pointer(InputEvent::Kind::Scroll, p, false);
    e.scroll = wheel;
    Push(std::move(e));
}
// Takes the string by value and moves it along into the queue; position keeps its default.
void Input::TextInput(std::string utf8) {
    InputEvent e;
    e.kind = InputEvent::Kind::Text;
    e.text = std::move(utf8);
    Push(std::move(e));
}
void Input::KeyDown(Key key) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.key = key;
    Push(std::move(e));
}

bool Input::pointerPresent() {
    return detail::State().input.present;
}
bool Input::pointerPressedThisFrame() {
    return detail::State().input.pressedThisFrame;
}
bool Input::pointerReleasedThisFrame() {
    return detail::State().input.releasedThisFrame;
}
bool Input::pointerHeld() {
    return detail::State().input.held;
}
Vec2 Input::pointerPosition() {
    return detail::State().input.position;
}

}  // namespace zoo::ui
