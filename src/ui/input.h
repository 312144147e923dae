#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vec.h"

namespace zoo::ui {

using engine::Vec2;

/// Keys the toolkit's text editing reacts to.
enum class Key { Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab };

/// One input event, in the order the platform reported it.
struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, Scroll, Text, KeyDown };
    Kind kind = Kind::PointerMove;
    Vec2 position{};     // screen pixels, y up (pointer kinds)
    Vec2 scroll{};       // wheel steps (Scroll)
    bool touch = false;  // a finger: no hover once lifted
    std::string text;    // UTF-8 (Text)
    Key key = Key::Enter;
};

/// Events gathered since the last frame, and the pointer as the frame sees it.
struct InputQueue {
    std::vector<InputEvent> pending;
    // Polled state of the current frame.
    bool present = false;
    bool held = false;
    bool pressedThisFrame = false;
    bool releasedThisFrame = false;
    Vec2 position{};
};

/// The one pointer (mouse or touch) and the keyboard. The window layer feeds it from the
/// platform's events; tests inject events the same way. Events are delivered to the UI at the
/// start of the next frame, in order (a press and release between two frames is still a
/// click); the polled state (pressed this frame, held, position) describes that frame.
struct Input {
    static void PointerDown(Vec2 screenPosition, bool touch = false);
    static void PointerMove(Vec2 screenPosition, bool touch = false);
    static void PointerUp(Vec2 screenPosition, bool touch = false);
    static void Scroll(Vec2 screenPosition, Vec2 wheelDelta);
    /// Typed text (UTF-8), as the platform's text input reports it.
    static void TextInput(std::string utf8);
    static void KeyDown(Key key);

    /// A pointer device has reported anything yet.
    static bool pointerPresent();
    static bool pointerPressedThisFrame();
    static bool pointerReleasedThisFrame();
    static bool pointerHeld();
    /// Screen pixels, y up.
    static Vec2 pointerPosition();
};

}  // namespace zoo::ui
