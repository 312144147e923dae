#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "ui/event_interfaces.h"

namespace zoo::ui {

/// Calls handler interfaces on objects (what the event system uses; controls that forward
/// events use it too).
struct ExecuteEvents {
    /// Calls f on every active, enabled component of target implementing H; whether any did.
    template <class H, class F>
    static bool Execute(engine::GameObject* target, F&& f) {
        if (!target) return false;
        bool any = false;
        for (auto* h : target->GetComponents<H>()) {
            auto* c = dynamic_cast<engine::Component*>(h);
            if (!c || !c->isActiveAndEnabled()) continue;
            any = true;
            engine::Engine::Guarded([&] { f(*h); });
        }
        return any;
    }
    /// The nearest object at or above root with an active handler H.
    template <class H>
    static engine::GameObject* GetEventHandler(engine::GameObject* root) {
        for (auto* g = root; g; g = g->parentObject())
            for (auto* h : g->GetComponents<H>())
                if (auto* c = dynamic_cast<engine::Component*>(h); c && c->isActiveAndEnabled())
                    return g;
        return nullptr;
    }
    /// Bubbles: executes on GetEventHandler<H>(root); returns that object.
    template <class H, class F>
    static engine::GameObject* ExecuteHierarchy(engine::GameObject* root, F&& f) {
        auto* target = GetEventHandler<H>(root);
        Execute<H>(target, std::forward<F>(f));
        return target;
    }
};

/// Routes the one pointer (gfx::Input, polled once per frame) and the keyboard to the UI. Needs
/// to be in a loaded scene; the last enabled one is current and works in its Update. Each
/// frame it raycasts front to back over the root canvases at the pointer and sends: enter/exit
/// on hover changes; down at a press (it also selects or deselects); a drag starts once the
/// pointer is pixelDragThreshold pixels from the press (begin-drag, which may cancel it, then
/// drag on each move); at the release up, then a click when press and release found the same
/// handler and no drag began, or else, for a drag, the drop on the nearest handler under the
/// pointer and then end-drag, in the same frame. A press, a release and moves that one slow frame
/// gathers are each handled where they happened, a release that ends an earlier press first. Wheel
/// steps go to the nearest scroll handler; the selected object gets OnUpdateSelected (text boxes
/// read the frame's typing).
class EventSystem : public engine::Component {
  public:
    /// Pixels of travel from the press before a drag begins.
    int pixelDragThreshold = 10;

    static EventSystem* current();

    engine::GameObject* currentSelectedGameObject() const { return selected_.get(); }
    /// Deselects the old object (OnDeselect) and selects the new one (OnSelect).
    void SetSelectedGameObject(engine::GameObject* selected);

    /// Every object under a screen point that the pointer can hit, front first.
    std::vector<RaycastResult> RaycastAll(Vec2 screenPosition) const;
    /// The pointer is over a UI object (as of the last event).
    bool IsPointerOverGameObject() const { return pointer_.pointerCurrentRaycast.isValid(); }
    const PointerEventData& pointer() const { return pointer_; }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    /// The pointer at `position`, pressed or released there.
    void PointerAt(Vec2 position, bool press, bool release);
    void MoveTo(Vec2 position);
    void Press();
    void Release();
    void ProcessDrag();
    void UpdateHover(engine::GameObject* target);
    void ResetPointer();

    PointerEventData pointer_;
    engine::Ref<engine::GameObject> selected_;
    bool seenPointer_ = false;
};

}  // namespace zoo::ui
