#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/vec.h"

namespace zoo::gfx {

/// The one pointer of the client (the mouse, or the first finger of a touch screen), polled once
/// per frame.
struct PointerState {
    /// Screen pixels, y up from the bottom-left corner.
    engine::Vec2 position;
    bool held = false;
    /// The press began in this frame.
    bool pressedThisFrame = false;
    /// The press ended in this frame (a click within one frame has both flags and is not held;
    /// a release and the next press in one frame have both flags and are held).
    bool releasedThisFrame = false;
    /// Where this frame's press began and where its release happened: a slow frame gathers
    /// several events, and `position` is only the last one's.
    engine::Vec2 pressPosition;
    engine::Vec2 releasePosition;
};

enum class Key { Backspace, Delete, Enter, Escape, Tab, Left, Right, Home, End };

/// This frame's input. Events are queued as they arrive (from the window, or injected by tests)
/// and become the current state at `NewFrame()`, which the display runs at the start of each
/// engine frame; so every component of a frame sees the same state. Main thread only.
class Input {
  public:
    static const PointerState& pointer();
    /// UTF-8 text typed in this frame.
    static const std::string& textInput();
    /// Editing keys pressed in this frame, in order.
    static const std::vector<Key>& keysDown();
    /// The window was asked to close.
    static bool quitRequested();
    /// Mouse wheel steps turned in this frame (y > 0: away from the user).
    static engine::Vec2 scrollDelta();

    static void QueuePointerMove(engine::Vec2 position);
    static void QueuePointerDown(engine::Vec2 position);
    static void QueuePointerUp(engine::Vec2 position);
    static void QueueText(std::string_view utf8);
    static void QueueKey(Key key);
    static void QueueScroll(engine::Vec2 steps);
    static void QueueQuit();

    /// Applies the queued events; the per-frame flags start cleared.
    static void NewFrame();
    /// Forgets everything (tests).
    static void Reset();
};

}  // namespace zoo::gfx
