/*
 * Builds the fixed picture that the headless and the window screenshot checks both compare with
 * one reference, so a change to a position, colour or text here can need that reference rewritten.
 * BuildTestScene puts its objects into the current scene, so an engine has to exist first: Art
 * turns a file into a sprite, Put places it in the world, and Widget lays out the parts of the
 * canvas. World objects reach the picture through the camera, the canvas through the UI renderer
 * attached at the end.
 */
#include "test_scene.h"

#include "engine/game_object.h"
#include "engine/resources.h"
#include "gfx/camera.h"
#include "gfx/sprite_renderer.h"
#include "gfx/world_text.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/canvas_scaler.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"
#include "ui/ui_renderer.h"

namespace zoo::gfx::testing {

namespace {

using engine::GameObject;

// A texture that fails to load becomes an 8 x 8 magenta one, so a missing asset shows in the
// picture instead of leaving a null texture.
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

/// A widget of the canvas at (x, y) from its bottom-left corner, w x h canvas units.
ui::RectTransform* Widget(const char* name, ui::RectTransform* parent, float x, float y, float w,
                          float h) {
    auto* rect = ui::CreateUiObject(name, parent);
    // Both anchors and the pivot sit at the bottom-left corner, so the size delta is the whole
    // size. The corner is the parent's: Body at (30, 0) in Panel at (90, 120) starts at (120, 120)
    // on the canvas.
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({x, y});
    rect->SetSizeDelta({w, h});
    return rect;
}

}  // namespace

void BuildTestScene(Display& display) {
    auto* cameraObject = GameObject::Create("Main Camera");
    cameraObject->transform().SetPosition({0, -1.51f, -10});
    auto* camera = cameraObject->AddComponent<Camera>();
    // Half the visible height: 640 pixels over 10 units is 64 pixels per unit, the same as the
    // cells' art.
    camera->orthographicSize = 5;
    camera->backgroundColor = {0.16f, 0.22f, 0.3f, 1};

    auto light = Art("art/board/cell_light.png", 64), dark = Art("art/board/cell_dark.png", 64);
    // Even sums are light, so the cell at (-2, -5.5) is light and its direct neighbours dark;
    // order -10 keeps the board under the units.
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

    // The UI, in canvas units of the 1080 x 1920 reference (a third of that on this target).
    auto* canvas = ui::CreateUiObject("Canvas");
    canvas->gameObject().AddComponent<ui::CanvasScaler>();
    canvas->gameObject().AddComponent<ui::Canvas>();

    auto* title =
        Widget("Title", canvas, 0, 1800, 1080, 108)->gameObject().AddComponent<ui::Text>();
    title->SetFontSize(78);
    title->SetHorizontalOverflow(ui::Text::HorizontalWrapMode::Overflow);
    title->alignment = TextAnchor::MiddleCenter;
    title->SetText("<b>Zoovanta</b> <color=#ffd34d>ünïcode ✓ → ★</color>");

    auto bar = Art("art/ui/bar.png", 100);
    auto* back = Widget("Bar", canvas, 120, 1680, 840, 84)->gameObject().AddComponent<ui::Image>();
    back->SetSprite(bar);
    back->color = {0, 0, 0, 0.6f};
    // Same place as the back and created after it, so it covers the left part: 0.6 of 840 units is
    // 504, or 168 pixels here.
    auto* fill = Widget("Fill", canvas, 120, 1680, 840, 84)->gameObject().AddComponent<ui::Image>();
    fill->SetSprite(bar);
    fill->color = {0.3f, 0.85f, 0.4f, 1};
    fill->type = ui::Image::Type::Filled;
    fill->SetFillAmount(0.6f);

    // A panel group at half alpha: the board shows through the panel and its text.
    auto* panel = Widget("Panel", canvas, 90, 120, 900, 360);
    panel->gameObject().AddComponent<ui::CanvasGroup>()->alpha = 0.5f;
    panel->gameObject().AddComponent<ui::Image>()->SetSprite(Art("art/ui/panel.png", 100));
    auto* body = Widget("Body", panel, 30, 0, 840, 360)->gameObject().AddComponent<ui::Text>();
    body->SetFontSize(60);
    body->color = {0.1f, 0.1f, 0.15f, 1};
    body->alignment = TextAnchor::MiddleLeft;
    body->SetText("Half alpha panel: the board shows through this text that wraps inside its box.");

    ui::UiRenderer::Attach(display);
}

}  // namespace zoo::gfx::testing
