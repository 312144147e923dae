#include "ui/ui_walk.h"

#include "engine/game_object.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/rect_mask_2d.h"
#include "ui/rect_transform.h"

namespace zoo::ui::detail {

namespace {
struct WalkState {
    Vec2 position;  // world position of the object's pivot
    Vec2 scale;
    float alpha = 1.0f;
    bool raycastable = true;
    bool clipped = false;
    Rect clip;
    Canvas* canvas = nullptr;
};

Rect Place(const Rect& local, const WalkState& s) {
    float x0 = s.position.x + local.x * s.scale.x, x1 = s.position.x + local.xMax() * s.scale.x;
    float y0 = s.position.y + local.y * s.scale.y, y1 = s.position.y + local.yMax() * s.scale.y;
    return RectBetween({x0, y0}, {x1, y1});
}

void Walk(const engine::GameObject& g, WalkState s, std::vector<PlacedGraphic>& out) {
    RectTransform* rt = nullptr;
    for (auto& c : g.GetComponents<engine::Component>()) {
        if (auto* canvas = dynamic_cast<Canvas*>(c)) {
            if (!canvas->enabled()) return;  // a disabled canvas hides its subtree
            s.canvas = canvas;
        } else if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
            if (!group->isActiveAndEnabled()) continue;
            if (group->ignoreParentGroups) {
                s.alpha = group->alpha;
                s.raycastable = group->blocksRaycasts;
            } else {
                s.alpha *= group->alpha;
                s.raycastable = s.raycastable && group->blocksRaycasts;
            }
        } else if (auto* r = dynamic_cast<RectTransform*>(c)) {
            rt = r;
        }
    }
    if (rt) {
        if (auto* mask = g.GetComponent<RectMask2D>(); mask && mask->isActiveAndEnabled()) {
            Rect area = Place(rt->rect(), s);
            s.clip = s.clipped ? Rect::Intersect(s.clip, area) : area;
            s.clipped = true;
        }
        for (auto* graphic : g.GetComponents<Graphic>()) {
            if (!graphic->isActiveAndEnabled()) continue;
            PlacedGraphic p;
            p.graphic = graphic;
            p.canvas = s.canvas;
            p.raycastable = s.raycastable;
            p.placement.screenRect = Place(rt->rect(), s);
            p.placement.scale = s.scale.x;
            Color c = graphic->color * graphic->tint();
            c.a *= s.alpha;
            p.placement.color = c;
            p.placement.clipped = s.clipped;
            p.placement.clip = s.clip;
            out.push_back(p);
        }
    }
    for (auto& child : g.childObjects()) {
        if (!child->activeSelf()) continue;
        const engine::Transform& t = child->transform();
        WalkState cs = s;
        engine::Vec3 lp = t.localPosition();
        engine::Vec3 ls = t.localScale();
        cs.position = {s.position.x + lp.x * s.scale.x, s.position.y + lp.y * s.scale.y};
        cs.scale = {s.scale.x * ls.x, s.scale.y * ls.y};
        Walk(*child, cs, out);
    }
}
}  // namespace

void WalkCanvas(Canvas& root, std::vector<PlacedGraphic>& out) {
    const engine::GameObject& g = root.gameObject();
    if (!g.activeInHierarchy()) return;
    WalkState s;
    engine::Vec3 p = root.transform().position();
    engine::Vec3 scale = root.transform().lossyScale();
    s.position = {p.x, p.y};
    s.scale = {scale.x, scale.y};
    if (auto* parent = g.parentObject()) {
        s.alpha = CanvasGroup::EffectiveAlpha(*parent);
        s.raycastable = CanvasGroup::AllowsRaycasts(*parent);
    }
    Walk(g, s, out);
}

}  // namespace zoo::ui::detail
