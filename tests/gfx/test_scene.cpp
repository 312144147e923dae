#include "test_scene.h"

#include "engine/game_object.h"
#include "engine/resources.h"
#include "gfx/camera.h"
#include "gfx/sprite_renderer.h"
#include "gfx/world_text.h"

namespace zoo::gfx::testing {

namespace {

using engine::GameObject;

std::shared_ptr<Sprite> Art(const char* path, float pixelsPerUnit) {
    auto texture = Texture::Load(engine::Resources::AssetsRoot() / path);
    return Sprite::Create(texture ? texture : Texture::Create(8, 8, {1, 0, 1, 1}), {0.5f, 0.5f},
                          pixelsPerUnit);
}

void Put(const std::shared_ptr<Sprite>& sprite, engine::Vec3 at, int order, float scale = 1,
         Color tint = Color::white()) {
    auto* go = GameObject::Create("sprite");
    go->transform().SetPosition(at);
    go->transform().SetLocalScale({scale, scale, 1});
    auto* r = go->AddComponent<SpriteRenderer>();
    r->sprite = sprite;
    r->sortingOrder = order;
    r->color = tint;
}

}  // namespace

void BuildTestScene(Display& display) {
    auto* cameraObject = GameObject::Create("Main Camera");
    cameraObject->transform().SetPosition({0, -1.51f, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = 5;
    camera->backgroundColor = {0.16f, 0.22f, 0.3f, 1};

    auto light = Art("art/board/cell_light.png", 64), dark = Art("art/board/cell_dark.png", 64);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 5; ++col)
            Put((row + col) % 2 ? dark : light, {-2 + static_cast<float>(col), -5.5f + row, 0},
                -10);
    // Overlapping units: the order, not the creation order, decides what is in front.
    Put(Art("art/animals/Cow.png", 128), {0.3f, -1.2f, 0}, 3, 1.4f);
    Put(Art("art/animals/Sheep.png", 128), {-0.4f, -1.6f, 0}, 1, 1.4f);
    Put(Art("art/animals/Drake.png", 128), {-1.2f, -3.2f, 0}, 2, 1.2f, {1, 0.8f, 0.8f, 1});
    auto* label = GameObject::Create("power");
    label->transform().SetPosition({0.3f, -0.4f, 0});
    auto* text = label->AddComponent<WorldText>();
    text->text = "12";
    text->fontSize = 0.4f;
    text->sortingOrder = 10;

    auto bar = Art("art/ui/bar.png", 100);
    auto panel = Art("art/ui/panel.png", 100);
    display.AddDrawer(DrawStage::Ui, 0, [bar, panel](Renderer& r) {
        // A progress bar filled to 60 %: the quad and its uv shrink together.
        Rect back{40, 560, 280, 28};
        r.DrawQuad({back, {0, 0, 0, 0.6f}, bar->texture.get(), bar->uv()});
        Quad fill{back, {0.3f, 0.85f, 0.4f, 1}, bar->texture.get(), bar->uv()};
        fill.rect.width *= 0.6f;
        fill.uv.width *= 0.6f;
        r.DrawQuad(fill);

        TextStyle title;
        title.fontSize = 26;
        r.DrawText(*LayoutText("<b>Zoovanta</b> <color=#ffd34d>ünïcode ✓ → ★</color>", title),
                   {0, 600, 360, 36}, TextAnchor::MiddleCenter);

        // A panel group at half alpha: every element of the group carries the group's alpha.
        const float group = 0.5f;
        Rect box{30, 40, 300, 120};
        r.DrawQuad({box, Color(1, 1, 1, group), panel->texture.get(), panel->uv()});
        TextStyle body;
        body.fontSize = 20;
        body.color = {0.1f, 0.1f, 0.15f, 1};
        r.PushClip(box);
        r.DrawText(*LayoutText("Half alpha panel: the board shows through this text that wraps "
                               "inside its box.",
                               body, box.width - 20),
                   {box.x + 10, box.y, box.width - 20, box.height}, TextAnchor::MiddleLeft,
                   Color(1, 1, 1, group));
        r.PopClip();
    });
}

}  // namespace zoo::gfx::testing
