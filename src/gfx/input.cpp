/*
 * Buffers input in one shared state. The Queue functions write the `next` fields, and NewFrame
 * moves them into the fields the getters read. Position and held state carry over from frame to
 * frame, while press and release flags, text, keys and scroll last one frame. Quit skips the
 * queue: it shows at once and stays set until Reset.
 */
#include "gfx/input.h"

namespace zoo::gfx {

namespace {

struct State {
    PointerState pointer;
    std::string text;
    std::vector<Key> keys;
    bool quit = false;
    engine::Vec2 scroll;
    engine::Vec2 nextScroll;

    // Queued for the next frame.
    engine::Vec2 nextPosition;
    bool nextHeld = false;
    bool nextPressed = false;
    bool nextReleased = false;
    engine::Vec2 nextPressPosition;
    engine::Vec2 nextReleasePosition;
    std::string nextText;
    std::vector<Key> nextKeys;
};

State& S() {
    static State state;
    return state;
}

}  // namespace

const PointerState& Input::pointer() {
    return S().pointer;
}
const std::string& Input::textInput() {
    return S().text;
}
const std::vector<Key>& Input::keysDown() {
    return S().keys;
}
bool Input::quitRequested() {
    return S().quit;
}

engine::Vec2 Input::scrollDelta() {
    return S().scroll;
}

void Input::QueueScroll(engine::Vec2 steps) {
    S().nextScroll += steps;
}

void Input::QueuePointerMove(engine::Vec2 position) {
    S().nextPosition = position;
}

void Input::QueuePointerDown(engine::Vec2 position) {
    auto& s = S();
    s.nextPosition = position;
    // A repeated down while held is not a new press, so the first press position stands.
    if (!s.nextHeld) {
        s.nextPressed = true;
        s.nextPressPosition = position;
    }
    s.nextHeld = true;
}

void Input::QueuePointerUp(engine::Vec2 position) {
    auto& s = S();
    s.nextPosition = position;
    if (s.nextHeld) {
        s.nextReleased = true;
        s.nextReleasePosition = position;
    }
    s.nextHeld = false;
}

void Input::QueueText(std::string_view utf8) {
    S().nextText.append(utf8);
}
void Input::QueueKey(Key key) {
    S().nextKeys.push_back(key);
}
void Input::QueueQuit() {
    S().quit = true;
}

void Input::NewFrame() {
    auto& s = S();
    s.pointer.position = s.nextPosition;
    s.pointer.held = s.nextHeld;
    s.pointer.pressedThisFrame = s.nextPressed;
    s.pointer.releasedThisFrame = s.nextReleased;
    // Without a press or release, these follow the pointer. Down at (5, 5) and up at (9, 9) in one
    // frame give press (5, 5), release (9, 9), held false.
    s.pointer.pressPosition = s.nextPressed ? s.nextPressPosition : s.pointer.position;
    s.pointer.releasePosition = s.nextReleased ? s.nextReleasePosition : s.pointer.position;
    s.nextPressed = s.nextReleased = false;
    s.text = std::move(s.nextText);
    // A moved-from string has unspecified content, so it is emptied before more text is appended.
    s.nextText.clear();
    s.keys = std::move(s.nextKeys);
    s.nextKeys.clear();
    s.scroll = s.nextScroll;
    s.nextScroll = {};
}

void Input::Reset() {
    S() = State{};
}

}  // namespace zoo::gfx
