/*
 * Finds the canvas that governs an object and fits root canvases to the screen. Enabled canvases
 * register themselves in the shared UI state, and RootCanvases filters and sorts that list.
 * ForceUpdateCanvases sizes the roots before it rebuilds dirty layouts, since layouts below depend
 * on those sizes.
 */
#include "ui/canvas.h"

#include <algorithm>

#include "engine/game_object.h"
#include "gfx/screen.h"
#include "ui/canvas_scaler.h"
#include "ui/layout_rebuilder.h"
#include "ui/rect_transform.h"
#include "ui/ui_system.h"

namespace zoo::ui {

namespace {
engine::Vec2 ScreenSize() {
    return {static_cast<float>(gfx::Screen::width()), static_cast<float>(gfx::Screen::height())};
}
}  // namespace

Canvas* FindCanvas(const engine::GameObject& object) {
    for (const engine::GameObject* g = &object; g; g = g->parentObject())
        for (auto* c : g->GetComponents<Canvas>())
            if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

// The search starts at the parent, because from its own object an enabled canvas would find
// itself.
bool Canvas::isRootCanvas() const {
    auto* parent = gameObject().parentObject();
    return !parent || !FindCanvas(*parent);
}

// Each enabled canvas further up replaces the last one found, so the topmost wins; with none
// above, the result is this canvas, even if disabled.
Canvas* Canvas::rootCanvas() const {
    Canvas* root = const_cast<Canvas*>(this);
    for (auto* g = gameObject().parentObject(); g; g = g->parentObject())
        for (auto* c : g->GetComponents<Canvas>())
            if (c->isActiveAndEnabled()) root = c;
    return root;
}

float Canvas::scaleFactor() const {
    Canvas* root = rootCanvas();
    // The recursion ends after one step, as the topmost canvas is its own root.
    if (root != this) return root->scaleFactor();
    if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->isActiveAndEnabled())
        return scaler->ComputeScaleFactor(ScreenSize());
    return scaleFactor_;
}

void Canvas::SetScaleFactor(float factor) {
    // Zero, negative and NaN factors become 1, which keeps the division by scale in DriveRootRect
    // valid.
    scaleFactor_ = factor > 0.0f ? factor : 1.0f;
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    auto& list = detail::State().canvases;
    list.emplace_back(this);
    if (isRootCanvas()) DriveRootRect();
    if (auto* rt = GetComponent<RectTransform>()) LayoutRebuilder::MarkLayoutForRebuild(*rt);
}

void Canvas::OnDisable() {
    auto& list = detail::State().canvases;
    // Also drops entries whose canvas no longer exists.
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [this](const engine::Ref<Canvas>& c) { return !c || c.get() == this; }),
        list.end());
}

// With a 1920 x 1080 screen, factor 2 and no scaler, the rectangle becomes 960 x 540, the scale 2
// and the position (960, 540). Each value is written only when it differs.
void Canvas::DriveRootRect() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) return;
    float scale = scaleFactor();
    engine::Vec2 screen = ScreenSize();
    auto* scaler = GetComponent<CanvasScaler>();
    engine::Vec2 size =
        scaler && scaler->isActiveAndEnabled() ? scaler->ComputeCanvasSize(screen) : screen / scale;
    if (!(rt->anchorMin() == engine::Vec2{}) || !(rt->anchorMax() == engine::Vec2{}))
        rt->SetAnchors({}, {});
    if (!(rt->pivot() == engine::Vec2{0.5f, 0.5f})) rt->SetPivot({0.5f, 0.5f});
    if (!(rt->sizeDelta() == size)) rt->SetSizeDelta(size);
    engine::Vec3 wanted{scale, scale, 1.0f};
    if (!(transform().localScale() == wanted)) transform().SetLocalScale(wanted);
    engine::Vec3 centre{screen.x * 0.5f, screen.y * 0.5f, 0.0f};
    if (!(transform().position() == centre)) transform().SetPosition(centre);
}

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> out;
    for (auto& c : detail::State().canvases)
        if (auto* canvas = c.get();
            canvas && canvas->isActiveAndEnabled() && canvas->isRootCanvas())
            out.push_back(canvas);
    // The stable sort keeps canvases of equal order in the order they were enabled.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder() < b->sortingOrder();
    });
    return out;
}

void Canvas::ForceUpdateCanvases() {
    for (auto* canvas : RootCanvases()) canvas->DriveRootRect();
    LayoutRebuilder::RebuildDirty();
}

}  // namespace zoo::ui
