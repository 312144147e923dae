/*
 * Queues layout roots and rebuilds them on demand. Marking climbs from a changed rectangle to the
 * topmost parent in an unbroken chain of active layout groups, so one rebuild covers the sizes
 * that depend on each other. RebuildDirty empties the queue and runs Rebuild on outer roots before
 * inner ones. Queue, counter and the performingLayout flag live in the shared detail::State.
 */
#include "ui/layout_rebuilder.h"

#include <algorithm>

#include "engine/game_object.h"
#include "ui/layout_interfaces.h"
#include "ui/ui_system.h"

namespace zoo::ui {

namespace {
template <class T>
bool HasActive(const RectTransform& rect) {
    for (auto* item : rect.GetComponents<T>()) {
        // The layout interfaces do not derive from Component, so the enabled state is reached by a
        // cross-cast; items that are no components are skipped.
        auto* c = dynamic_cast<engine::Component*>(item);
        if (c && c->isActiveAndEnabled()) return true;
    }
    return false;
}

template <class T>
std::vector<T*> Active(const RectTransform& rect) {
    std::vector<T*> out;
    for (auto* item : rect.GetComponents<T>()) {
        auto* c = dynamic_cast<engine::Component*>(item);
        if (c && c->isActiveAndEnabled()) out.push_back(item);
    }
    return out;
}

template <class F>
void ForEachChildRect(RectTransform& rect, F&& f) {
    // The child list is fetched anew on each turn, so f may change it without leaving a stale
    // iterator.
    for (std::size_t i = 0; i < rect.gameObject().childObjects().size(); ++i) {
        auto child = rect.gameObject().childObjects()[i];
        if (!child->activeInHierarchy()) continue;
        if (auto* rt = child->GetComponent<RectTransform>()) f(*rt);
    }
}

// Children first: a parent's sizes come from its children's.
template <class F>
void Calculate(RectTransform& rect, F&& action) {
    auto elements = Active<ILayoutElement>(rect);
    // An object with neither an element nor a group ends the descent, so elements below it are not
    // calculated in this pass.
    if (elements.empty() && !HasActive<ILayoutGroup>(rect)) return;
    ForEachChildRect(rect, [&](RectTransform& child) { Calculate(child, action); });
    for (auto* e : elements) action(*e);
}

// Parents first: children are placed in their parent's final rectangle.
template <class F>
void Control(RectTransform& rect, F&& action) {
    auto controllers = Active<ILayoutController>(rect);
    if (controllers.empty()) return;
    // Self controllers may resize this rectangle, so they run before the groups that divide it
    // among the children.
    for (auto* c : controllers)
        if (dynamic_cast<ILayoutSelfController*>(c)) action(*c);
    for (auto* c : controllers)
        if (!dynamic_cast<ILayoutSelfController*>(c)) action(*c);
    ForEachChildRect(rect, [&](RectTransform& child) { Control(child, action); });
}

// Widths are final before any vertical calculation, so heights may depend on them. The flag makes
// MarkLayoutForRebuild ignore changes made by the pass; only the outermost call clears it, so a
// nested rebuild does not lift that guard early.
void Rebuild(RectTransform& root) {
    auto& state = detail::State();
    bool outer = !state.performingLayout;
    state.performingLayout = true;
    Calculate(root, [](ILayoutElement& e) { e.CalculateLayoutInputHorizontal(); });
    Control(root, [](ILayoutController& c) { c.SetLayoutHorizontal(); });
    Calculate(root, [](ILayoutElement& e) { e.CalculateLayoutInputVertical(); });
    Control(root, [](ILayoutController& c) { c.SetLayoutVertical(); });
    ++state.layoutRebuilds;
    if (outer) state.performingLayout = false;
}

int Depth(const engine::GameObject& g) {
    int d = 0;
    for (auto* p = g.parentObject(); p; p = p->parentObject()) ++d;
    return d;
}
}  // namespace

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform& rect) {
    if (rect.IsDestroying()) return;
    auto& state = detail::State();
    if (state.performingLayout) return;
    RectTransform* root = &rect;
    for (auto* parent = rect.parentRect(); parent && HasActive<ILayoutGroup>(*parent);
         parent = parent->parentRect())
        root = parent;
    // No group above and no controller here means that nothing would place anything, so no root is
    // queued.
    if (root == &rect && !HasActive<ILayoutController>(rect)) return;
    for (auto& r : state.dirtyLayoutRoots)
        if (r.get() == root) return;
    state.dirtyLayoutRoots.emplace_back(root);
}

void LayoutRebuilder::MarkLayoutForRebuild(const engine::Component& component) {
    if (component.IsDestroying()) return;
    if (auto* rt = component.GetComponent<RectTransform>()) MarkLayoutForRebuild(*rt);
}

// Runs at once on exactly this root, without climbing to parent groups or removing it from the
// queue.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& root) {
    Rebuild(root);
}

void LayoutRebuilder::RebuildDirty() {
    auto& state = detail::State();
    if (state.dirtyLayoutRoots.empty()) return;
    std::vector<engine::Ref<RectTransform>> roots;
    roots.swap(state.dirtyLayoutRoots);
    // Outer roots go first because they may set the size an inner root divides. Null references
    // count as depth 0 and are skipped below; equal depths keep their marking order.
    std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
        int da = a ? Depth(a->gameObject()) : 0, db = b ? Depth(b->gameObject()) : 0;
        return da < db;
    });
    // Inactive roots are dropped, not queued again; groups and layout elements mark themselves
    // anew in OnEnable.
    for (auto& r : roots)
        if (auto* rt = r.get(); rt && !rt->IsDestroying() && rt->gameObject().activeInHierarchy())
            Rebuild(*rt);
}

std::uint64_t LayoutRebuilder::rebuildCount() {
    return detail::State().layoutRebuilds;
}

std::size_t LayoutRebuilder::pendingCount() {
    return detail::State().dirtyLayoutRoots.size();
}

}  // namespace zoo::ui
