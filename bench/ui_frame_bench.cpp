// One client frame of a full match screen at the reference resolution: thirty unit labels with
// power bars, the merge grid's eight widgets and the head-up display, updated, laid out and drawn
// by the software renderer into a 1080 x 1920 target. Figures only; nothing here asserts on time.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "gfx/display.h"
#include "gfx/screen.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/canvas_scaler.h"
#include "ui/content_size_fitter.h"
#include "ui/event_system.h"
#include "ui/flow_layout_group.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/layout_rebuilder.h"
#include "ui/text.h"
#include "ui/ui_object.h"
#include "ui/ui_renderer.h"

namespace {

using namespace zoo;
using ui::CreateUiObject;
using ui::RectTransform;

// Both anchors sit on one point of the parent, so size is the element's full size and position is
// its offset from that point.
RectTransform* Place(const std::string& name, RectTransform* parent, engine::Vec2 anchor,
                     engine::Vec2 size, engine::Vec2 position) {
    auto* rt = CreateUiObject(name, parent);
    rt->SetAnchors(anchor, anchor);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

// The text stretches over its whole parent, so the parent decides the box it is centred in. It is
// no raycast target, which leaves pointer hits to the graphics behind it.
ui::Text* Label(RectTransform* parent, const std::string& text, int size) {
    auto* t = CreateUiObject("Label", parent)->gameObject().AddComponent<ui::Text>();
    auto* rt = &t->rectTransform();
    rt->SetAnchors({0, 0}, {1, 1});
    rt->SetSizeDelta({0, 0});
    t->SetFontSize(size);
    t->SetText(text);
    t->alignment = ui::TextAnchor::MiddleCenter;
    t->raycastTarget = false;
    return t;
}

// Returns the fill image and not the backdrop, because the fill is what Tick animates.
ui::Image* Bar(RectTransform* parent, engine::Vec2 size, engine::Vec2 position) {
    auto* back = Place("Bar", parent, {0.5f, 0.5f}, size, position);
    back->gameObject().AddComponent<ui::Image>()->color = {0, 0, 0, 0.5f};
    auto* fill = CreateUiObject("Fill", back);
    fill->SetAnchors({0, 0}, {1, 1});
    // Stretched anchors with a negative size delta shrink the fill against its backdrop: a 100 x
    // 14 bar gets a 96 x 10 fill.
    fill->SetSizeDelta({-4, -4});
    auto* image = fill->gameObject().AddComponent<ui::Image>();
    image->color = {0.2f, 0.9f, 0.3f, 1};
    // The fill amount has an effect only on an image of the Filled type.
    image->type = ui::Image::Type::Filled;
    image->raycastTarget = false;
    return image;
}

/// The match screen: unit overlays, the merge grid and the HUD.
struct MatchScreen {
    // Plain pointers into objects that the engine owns; they are valid as long as the engine that
    // was current at construction lives.
    struct Unit {
        RectTransform* root;
        ui::Image* bar;
        ui::Text* power;
    };
    std::vector<Unit> units;
    ui::Text* timer = nullptr;
    // The fill image of a progress bar, not a picture of the animal.
    ui::Image* nextAnimal = nullptr;

    // Creates its objects in the running engine, so an engine has to exist first; Stage sees to
    // that.
    MatchScreen() {
        auto* canvas = CreateUiObject("Canvas");
        canvas->gameObject().AddComponent<ui::CanvasScaler>();
        canvas->gameObject().AddComponent<ui::Canvas>();
        canvas->gameObject().AddComponent<ui::GraphicRaycaster>();
        engine::GameObject::Create("EventSystem")->AddComponent<ui::EventSystem>();

        for (int i = 0; i < 30; ++i) {
            // Five columns and six rows around the canvas centre, x from -400 to 400 and y from
            // -500 to 600. Unit 7 is in column 2, row 1, and so starts at (0, -280).
            auto* root = Place(
                "Unit" + std::to_string(i), canvas, {0.5f, 0.5f}, {120, 60},
                {static_cast<float>(i % 5) * 200 - 400, static_cast<float>(i / 5) * 220 - 500});
            auto* bar = Bar(root, {100, 14}, {0, -22});
            // Label fills its parent, so an extra holder gives the number its own 120 x 36 box
            // above the bar. The values run from 3 to 9.
            auto* power = Label(Place("Power", root, {0.5f, 0.5f}, {120, 36}, {0, 10}),
                                std::to_string(3 + i % 7), 30);
            units.push_back({root, bar, power});
        }

        // The merge grid: eight slots, each with an animal widget and its stats.
        auto* grid = Place("MergeGrid", canvas, {0.5f, 0}, {1040, 300}, {0, 170});
        // Four slots of 250 with three gaps of 10 take 1030 of the 1040 width, so the eight slots
        // wrap into two rows, and those take 290 of the 300 height.
        auto* flow = grid->gameObject().AddComponent<ui::FlowLayoutGroup>();
        flow->SetSpacing({10, 10});
        flow->SetChildAlignment(ui::TextAnchor::MiddleCenter);
        for (int i = 0; i < 8; ++i) {
            auto* slot = CreateUiObject("Slot" + std::to_string(i), grid);
            // The slots get no size of their own; the flow layout works from these preferred
            // sizes.
            auto* e = slot->gameObject().AddComponent<ui::LayoutElement>();
            e->SetPreferredWidth(250);
            e->SetPreferredHeight(140);
            slot->gameObject().AddComponent<ui::Image>()->color = {0.85f, 0.85f, 0.8f, 1};
            auto* item = Place("AnimalItem", slot, {0.5f, 0.5f}, {120, 120}, {0, 0});
            item->gameObject().AddComponent<ui::CanvasGroup>();
            item->gameObject().AddComponent<ui::Image>()->color = {0.9f, 0.8f, 0.4f, 1};
            // Anchored to the slot's lower right corner and shifted inwards, so the badge overlaps
            // the slot's edge area and not its middle.
            auto* stats = Place("Stats", slot, {1, 0}, {70, 40}, {-40, 25});
            stats->gameObject().AddComponent<ui::Image>()->color = {0, 0, 0, 0.6f};
            // The bold tags make the text go through rich text parsing as well.
            Label(stats, "<b>" + std::to_string(2 * i + 1) + "</b>", 28);
        }

        // The HUD: lives, timer, next animal, ping, emote bar and shovel.
        auto* top = Place("TopBar", canvas, {0.5f, 1}, {1080, 160}, {0, -80});
        top->gameObject().AddComponent<ui::Image>()->color = {0.1f, 0.1f, 0.2f, 1};
        auto* row = top->gameObject().AddComponent<ui::HorizontalLayoutGroup>();
        row->SetPadding({20, 20, 20, 20});
        row->SetSpacing(20);
        // The group sizes its children in both directions, which is why the lives, timer and ping
        // objects are created without a size.
        row->SetChildControlWidth(true);
        row->SetChildControlHeight(true);
        auto* lives = CreateUiObject("Lives", top);
        Label(lives, "Lives 20 : 20", 40);
        // Starts with the same text that Tick gives for the first second, 180 seconds left.
        timer = Label(CreateUiObject("Timer", top), "03:00", 56);
        auto* ping = CreateUiObject("Ping", top);
        Label(ping, "42 ms", 32);
        nextAnimal = Bar(canvas, {400, 30}, {0, -620});
        auto* emotes = Place("Emotes", canvas, {1, 0.5f}, {120, 400}, {-80, 0});
        auto* column = emotes->gameObject().AddComponent<ui::VerticalLayoutGroup>();
        column->SetSpacing(10);
        column->SetChildControlWidth(true);
        column->SetChildControlHeight(true);
        for (int i = 0; i < 3; ++i) {
            auto* b = CreateUiObject("Emote" + std::to_string(i), emotes);
            b->gameObject().AddComponent<ui::Image>();
            b->gameObject().AddComponent<ui::Button>();
        }
        auto* shovel = Place("Shovel", canvas, {0, 0.5f}, {120, 120}, {80, 0});
        shovel->gameObject().AddComponent<ui::Image>()->color = {0.6f, 0.4f, 0.2f, 1};
        shovel->gameObject().AddComponent<ui::CanvasGroup>();
    }

    /// What a frame of a running match changes: units walk, bars and the timer tick.
    void Tick(int frame) {
        float t = static_cast<float>(frame) / 120.0f;
        for (std::size_t i = 0; i < units.size(); ++i) {
            auto p = units[i].root->anchoredPosition();
            // Even units go up and odd ones down by half a unit a frame, so every root moves on
            // every tick.
            units[i].root->SetAnchoredPosition({p.x, p.y + (i % 2 == 0 ? 0.5f : -0.5f)});
            // Adding i shifts the bars against each other, so they do not restart in the same
            // frame. Each climbs from 0.5 to just under 1 over 60 frames.
            units[i].bar->SetFillAmount(0.5f + 0.5f * static_cast<float>((frame + i) % 60) / 60);
        }
        // The cast drops the fraction: frame 119 still shows 03:00 and frame 120 gives 179
        // seconds, or 02:59.
        int left = 180 - static_cast<int>(t);
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d", left / 60, left % 60);
        // Called every frame, although the string changes just once in 120 frames.
        timer->SetText(text);
        // One cycle lasts 216 frames, 1.8 simulated seconds; frame 54 shows a quarter.
        nextAnimal->SetFillAmount(static_cast<float>(frame % 216) / 216.0f);
    }
};

/// The engine with the match screen, settled (fonts loaded, first layout done); with `draw` a
/// headless 1080 x 1920 display draws every frame.
struct Stage {
    // Declared first so that it is built before the display and the screen and destroyed after
    // them.
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    // Stays null when nothing is to be drawn.
    std::unique_ptr<gfx::Display> display;
    // Held by pointer because it may only be built in the constructor body, after the display and
    // the UI renderer are attached.
    std::unique_ptr<MatchScreen> screen;
    explicit Stage(bool draw) {
        engine::Log::SetConsoleEnabled(false);
        if (draw) {
            display = gfx::Display::CreateHeadless(1080, 1920);
            display->Attach(engine);
            ui::UiRenderer::Attach(*display);
        }
        screen = std::make_unique<MatchScreen>();
        for (int i = 0; i < 3; ++i) Step();
    }
    // Advances by a fixed step, so the simulated time per frame does not depend on how long a
    // frame really takes.
    void Step() { engine.Step(1.0 / 120); }
};

void BM_MatchScreenFrame(benchmark::State& state) {
    Stage stage(true);
    int frame = 0;
    // The count is shared by the whole process and keeps growing, so only the difference counts.
    // Reading it after Stage is built leaves out the rebuilds of the setup.
    auto rebuildsBefore = ui::LayoutRebuilder::rebuildCount();
    for (auto _ : state) {
        stage.screen->Tick(++frame);
        stage.Step();
    }
    state.counters["layout_rebuilds_per_frame"] =
        static_cast<double>(ui::LayoutRebuilder::rebuildCount() - rebuildsBefore) /
        static_cast<double>(state.iterations());
    // Built once more after the timed loop, just to count the items, so it adds nothing to the
    // frame time.
    ui::DrawList list;
    ui::UiRenderer::Build(list);
    state.counters["draw_items"] = static_cast<double>(list.items.size());
}
BENCHMARK(BM_MatchScreenFrame)->Unit(benchmark::kMillisecond);

/// The same screen with nothing changing: layout is not recomputed, only drawn.
void BM_MatchScreenIdleFrame(benchmark::State& state) {
    Stage stage(true);
    auto rebuildsBefore = ui::LayoutRebuilder::rebuildCount();
    for (auto _ : state) stage.Step();
    // A total over all iterations, not a per-frame value, so even a single rebuild shows up.
    state.counters["layout_rebuilds"] =
        static_cast<double>(ui::LayoutRebuilder::rebuildCount() - rebuildsBefore);
}
BENCHMARK(BM_MatchScreenIdleFrame)->Unit(benchmark::kMillisecond);

/// The toolkit's share of a frame: the same changes, layout and draw list, nothing rasterised.
void BM_MatchScreenUpdateAndLayout(benchmark::State& state) {
    // Without a display the step draws nothing, so the draw list is built by hand in the loop to
    // keep its cost in the figure.
    Stage stage(false);
    ui::DrawList list;
    int frame = 0;
    for (auto _ : state) {
        stage.screen->Tick(++frame);
        stage.Step();
        ui::UiRenderer::Build(list);
    }
    state.counters["draw_items"] = static_cast<double>(list.items.size());
}
BENCHMARK(BM_MatchScreenUpdateAndLayout)->Unit(benchmark::kMicrosecond);

/// What the software renderer spends clearing the target alone, for comparison.
void BM_EmptyFrame(benchmark::State& state) {
    // No engine or UI is created here, and RenderFrame is called directly instead of through an
    // engine step.
    auto display = gfx::Display::CreateHeadless(1080, 1920);
    for (auto _ : state) display->RenderFrame();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
