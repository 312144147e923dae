/*
 * Answers size queries for layout code by asking the active layout elements on a rectangle's
 * object and settling on one number per axis. The three getters share one selection routine and
 * differ in the property they read; the preferred size also takes the minimum into account.
 */
#include "ui/layout_utility.h"

#include <limits>

#include "engine/game_object.h"
#include "ui/layout_interfaces.h"

namespace zoo::ui {

namespace {
// A negative value means the element has no opinion, so it is skipped before its priority can
// count. With values 40 and 60 at priority 0 and -1 at priority 1, the result is 60: the -1 drops
// out and the larger of the tied values wins.
template <class Getter>
float Property(const RectTransform& rect, Getter get, float fallback) {
    float value = fallback;
    int best = std::numeric_limits<int>::min();
    for (auto* element : rect.GetComponents<ILayoutElement>()) {
        auto* c = dynamic_cast<engine::Component*>(element);
        if (c && !c->isActiveAndEnabled()) continue;
        int priority = element->layoutPriority();
        if (priority < best) continue;
        float v = get(*element);
        if (v < 0.0f) continue;
        if (priority > best) {
            value = v;
            best = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}
}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, Axis axis) {
    if (axis == Axis::Horizontal)
        return Property(
            rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0.0f);
    return Property(
        rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0.0f);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, Axis axis) {
    float min = GetMinSize(rect, axis);
    float preferred =
        axis == Axis::Horizontal
            ? Property(
                  rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0.0f)
            : Property(
                  rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0.0f);
    // Minimum and preferred size may come from different elements, so a minimum of 80 lifts a
    // preferred 50 to 80.
    return std::max(min, preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, Axis axis) {
    if (axis == Axis::Horizontal)
        return Property(
            rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0.0f);
    return Property(
        rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0.0f);
}

bool LayoutUtility::IsIgnored(const RectTransform& rect) {
    if (!rect.gameObject().activeInHierarchy()) return true;
    // One active ignorer is enough; disabled ones have no say.
    for (auto* ignorer : rect.GetComponents<ILayoutIgnorer>()) {
        auto* c = dynamic_cast<engine::Component*>(ignorer);
        if (c && c->isActiveAndEnabled() && ignorer->ignoreLayout()) return true;
    }
    return false;
}

}  // namespace zoo::ui
