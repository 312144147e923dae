/*
 * The common ground of the UI tests: predictable text metrics, a screen of known size, helpers
 * that build canvases and boxes, and helpers that feed pointer input. UiTest sets the global
 * metrics, screen and input before each test and puts them back afterwards. Pointer helpers queue
 * an event and then call Frame, which hands the queued input over and steps the engine once, so a
 * test sees its effect on return. Objects that are built but not followed by a Frame have not been
 * laid out by the engine yet.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "gfx/input.h"
#include "gfx/screen.h"
#include "ui/canvas.h"
#include "ui/canvas_scaler.h"
#include "ui/event_system.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text_metrics.h"
#include "ui/ui_object.h"

namespace zoo::ui::testing {

/// Text metrics with round numbers: every character is half the font size wide, every line as
/// high as the font size times the line spacing; words wrap greedily. Rich-text tags measure
/// nothing when rich text is on.
class FixedMetrics : public ITextMetrics {
  public:
    // Collects characters into words and words into lines, then returns the widest line and the
    // total height. A maxWidth of zero or less turns wrapping off.
    engine::Vec2 Measure(std::string_view text, const gfx::TextStyle& style,
                         float maxWidth) override {
        float charWidth = style.fontSize * 0.5f;
        float lineHeight = style.fontSize * style.lineSpacing;
        // Starts with one empty line, so empty text measures no width but a full line's height.
        std::vector<std::string> lines{""};
        std::string word;
        // Counts bytes, so a character that takes several bytes in UTF-8 is measured as several.
        auto width = [&](const std::string& s) { return static_cast<float>(s.size()) * charWidth; };
        // Moves the pending word onto the current line, or onto a new one if it would not fit. A
        // word wider than maxWidth stays whole on a line of its own, and repeated spaces collapse
        // because an empty word is skipped.
        auto flushWord = [&] {
            if (word.empty()) return;
            std::string& line = lines.back();
            std::string joined = line.empty() ? word : line + " " + word;
            if (maxWidth > 0 && !line.empty() && width(joined) > maxWidth)
                lines.push_back(word);
            else
                line = joined;
            word.clear();
        };
        bool inTag = false;
        for (char c : text) {
            // Tags do not end a word: "<b>Si</b>gn" measures as "Sign". A "<" that is not closed
            // hides the rest of the text.
            if (style.richText && c == '<') inTag = true;
            if (inTag) {
                if (c == '>') inTag = false;
                continue;
            }
            if (c == ' ') {
                flushWord();
            } else if (c == '\n') {
                flushWord();
                // Added even when nothing follows, so a trailing newline counts as another line.
                lines.emplace_back();
            } else {
                word.push_back(c);
            }
        }
        // The last word has no space after it to flush it.
        flushWord();
        float widest = 0.0f;
        for (auto& l : lines) widest = std::max(widest, width(l));
        return {widest, static_cast<float>(lines.size()) * lineHeight};
    }
};

class UiTest : public ::testing::Test {
  protected:
    UiTest() {
        SetTextMetrics(std::make_shared<FixedMetrics>());
        gfx::Screen::SetSize(1080, 1920);
        gfx::Input::Reset();
    }
    // Metrics, input and screen are global, so they are reset for the next test. The engine is a
    // member and is still alive while this runs.
    ~UiTest() override {
        SetTextMetrics(nullptr);
        gfx::Input::Reset();
        gfx::Screen::SetSize(gfx::Screen::referenceWidth, gfx::Screen::referenceHeight);
    }

    /// A screen canvas with the reference-resolution scaler and a raycaster.
    RectTransform* MakeCanvas(const std::string& name = "Canvas", int order = 0) {
        auto* rt = CreateUiObject(name);
        auto& go = rt->gameObject();
        go.AddComponent<CanvasScaler>();
        go.AddComponent<Canvas>()->SetSortingOrder(order);
        go.AddComponent<GraphicRaycaster>();
        return rt;
    }
    EventSystem* MakeEventSystem() {
        return engine::GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    /// A child rectangle anchored and pivoted at the parent's lower-left corner.
    RectTransform* Box(const std::string& name, RectTransform* parent, Rect r) {
        auto* rt = CreateUiObject(name, parent);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({r.width, r.height});
        rt->SetAnchoredPosition({r.x, r.y});
        return rt;
    }
    Image* ImageBox(const std::string& name, RectTransform* parent, Rect r) {
        return Box(name, parent, r)->gameObject().AddComponent<Image>();
    }
    /// One frame with the input queued since the last one (no display pumps it here).
    void Frame() {
        // Must come before the step, which is where the event system reads the input made current
        // here.
        gfx::Input::NewFrame();
        engine.Step(1.0 / 60.0);
    }
    // Press and release arrive in the same frame, unlike Press followed by Release, which takes
    // two.
    void Click(Vec2 p) {
        gfx::Input::QueuePointerDown(p);
        gfx::Input::QueuePointerUp(p);
        Frame();
    }
    void Press(Vec2 p) {
        gfx::Input::QueuePointerDown(p);
        Frame();
    }
    void MoveTo(Vec2 p) {
        gfx::Input::QueuePointerMove(p);
        Frame();
    }
    void Release(Vec2 p) {
        gfx::Input::QueuePointerUp(p);
        Frame();
    }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
};

}  // namespace zoo::ui::testing
