// One client frame's drawing at 1080 x 1920 with the software renderer: a full board (5 x 10
// cells, 30 units with power labels and bars), the merge grid's 8 slots with their animals,
// and a HUD of texts. Run: build/bench/bench_gfx_frame_bench
#include <benchmark/benchmark.h>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/resources.h"
#include "gfx/camera.h"
#include "gfx/display.h"
#include "gfx/sprite_renderer.h"
#include "gfx/world_text.h"

namespace {

using namespace zoo;

// A texture that fails to load is replaced by a created 64 x 64 one, so the benchmark still runs
// without the art, but its times then describe placeholders.
std::shared_ptr<gfx::Sprite> Art(const char* path, float ppu) {
    auto texture = gfx::Texture::Load(engine::Resources::AssetsRoot() / path);
    return gfx::Sprite::Create(texture ? texture : gfx::Texture::Create(64, 64), {0.5f, 0.5f}, ppu);
}

void BuildBoard(gfx::Display& display) {
    auto* cam = engine::GameObject::Create("Main Camera");
    cam->transform().SetPosition({0, -1.51f, -10});
    cam->AddComponent<gfx::Camera>();
    auto light = Art("art/board/cell_light.png", 64), dark = Art("art/board/cell_dark.png", 64);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 5; ++col) {
            auto* go = engine::GameObject::Create("cell");
            // Cell centres: columns 0 to 4 give x from -2 to 2, rows 0 to 9 give y from -4.5 to
            // 4.5, so the board is centred on the origin.
            go->transform().SetPosition({-2 + static_cast<float>(col), -5 + row + 0.5f, 0});
            auto* r = go->AddComponent<gfx::SpriteRenderer>();
            r->sprite = (row + col) % 2 ? dark : light;
            r->sortingOrder = -10;
        }
    const char* animals[] = {"Cow", "Sheep", "Bull", "Drake", "Capybara", "Chic"};
    auto bar = Art("art/ui/bar.png", 100);
    for (int i = 0; i < 30; ++i) {
        auto* unit = engine::GameObject::Create("unit");
        // `i / 5` is an integer division done before the multiplication, so units stand in six
        // rows 1.5 apart: unit 7 gets x = 0 and y = -3, and the last row lies at y = 3.
        unit->transform().SetPosition({-2 + static_cast<float>(i % 5), -4.5f + i / 5 * 1.5f, 0});
        auto* r = unit->AddComponent<gfx::SpriteRenderer>();
        r->sprite = Art((std::string("art/animals/") + animals[i % 6] + ".png").c_str(), 128);
        auto* label = engine::GameObject::Create("power", &unit->transform());
        label->transform().SetLocalPosition({0, 0.55f, 0});
        auto* text = label->AddComponent<gfx::WorldText>();
        // Powers run from 3 to 19 and then repeat, which mixes one-digit and two-digit labels.
        text->text = std::to_string(3 + i % 17);
        text->sortingOrder = 5;
        auto* barObject = engine::GameObject::Create("bar", &unit->transform());
        barObject->transform().SetLocalPosition({0, -0.45f, 0});
        barObject->transform().SetLocalScale({0.6f, 0.6f, 1});
        auto* b = barObject->AddComponent<gfx::SpriteRenderer>();
        b->sprite = bar;
        b->color = {0.3f, 0.9f, 0.4f, 1};
        // One below the label's 5 and well above the cells' -10.
        b->sortingOrder = 4;
    }
    auto slot = Art("art/ui/slot.png", 100);
    auto cow = Art("art/animals/Cow.png", 128);
    // The sprites are captured by value: the drawer runs in later frames, after this function's
    // own pointers are gone.
    display.AddDrawer(gfx::DrawStage::Ui, 0, [slot, cow](gfx::Renderer& r) {
        for (int i = 0; i < 8; ++i) {
            // Four slots to a row, 255 apart and 230 wide, leaving gaps of 25; slot 7 starts at
            // (805, 315) and ends at x = 1035, inside the 1080 width.
            gfx::Rect cell{40.0f + (i % 4) * 255.0f, 60.0f + (i / 4) * 255.0f, 230, 230};
            r.DrawQuad({cell, gfx::Color::white(), slot->texture.get(), slot->uv()});
            r.DrawQuad({{cell.x + 25, cell.y + 25, 180, 180},
                        gfx::Color::white(),
                        cow->texture.get(),
                        cow->uv()});
        }
        // The texts are laid out anew on every run of this drawer, so that work counts towards the
        // measured frame.
        gfx::TextStyle hud;
        hud.fontSize = 48;
        r.DrawText(*gfx::LayoutText("<b>Lives</b> 100", hud), {40, 1800, 500, 80},
                   gfx::TextAnchor::MiddleLeft);
        r.DrawText(*gfx::LayoutText("2:37", hud), {540, 1800, 500, 80},
                   gfx::TextAnchor::MiddleRight);
        r.DrawText(*gfx::LayoutText("Opponent Bot", hud), {0, 1700, 1080, 80},
                   gfx::TextAnchor::MiddleCenter);
    });
}

/// The board drawn whole in every frame (`redraw`), or a frame the same as the last, which the
/// display only records and compares.
void BM_FullBoardFrame(benchmark::State& state) {
    const bool redraw = state.range(0) != 0;
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    auto display = gfx::Display::CreateHeadless(1080, 1920);
    BuildBoard(*display);
    // It also gives the first timed frame of the `redraw` = 0 case a predecessor to be compared
    // with.
    display->RenderFrame();  // first frame uploads textures and rasterises the labels
    for (auto _ : state) {
        if (redraw) display->RedrawAll();
        display->RenderFrame();
        benchmark::DoNotOptimize(display->renderer().drawCalls());
    }
    state.counters["draw_calls"] = display->renderer().drawCalls();
}
BENCHMARK(BM_FullBoardFrame)->ArgName("redraw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The baseline for the board's figures: a display with no scene or drawers added. `RedrawAll` is
// needed in each pass, since otherwise every frame would equal the last and only the comparison
// would be timed.
void BM_ClearOnly(benchmark::State& state) {
    auto display = gfx::Display::CreateHeadless(1080, 1920);
    for (auto _ : state) {
        display->RedrawAll();
        display->RenderFrame();
    }
}
BENCHMARK(BM_ClearOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
