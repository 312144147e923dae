/*
 * Draws inline-dialect markup into a given parent and forwards button clicks to whoever set
 * OnActionTriggered. Each Render starts by removing the previous drawing, then parses, logs
 * problems and lets the drawer build the widgets. Without a drawer the markup is still parsed and
 * its errors logged, but nothing is drawn.
 */
#include "sdui/sdui_renderer.h"

#include "engine/log.h"
#include "engine/object.h"

namespace zoo::sdui {

using engine::Log;

namespace {

// Walks the whole tree, so a bad action on a button nested inside a row is reported as well.
void LogUnreadActions(const std::vector<MarkupElement>& elements) {
    for (const auto& element : elements) {
        if (element.unreadAction)
            Log::Error("[SDUIRenderer] Failed to parse action payload: " + *element.unreadAction);
        LogUnreadActions(element.children);
    }
}

}  // namespace

void SDUIRenderer::Render(const std::string& xmlContent, engine::Transform& targetParent) {
    if (drawer) drawer->ClearContainer(targetParent);
    activeContent.Clear();
    // Empty markup is a way to clear the parent: the old content is already gone at this point.
    if (xmlContent.empty()) return;
    if (drawer) drawer->EnsureVerticalLayout(targetParent);

    MarkupDocument document = ParseMarkup(xmlContent, MarkupDialect::Inline);
    // A parse error does not stop the drawing; whatever elements the document holds are still
    // rendered below.
    if (document.error) {
        Log::Error("Error parsing SDUI content XML: " + *document.error);
    } else {
        Log::Info("[SDUIRenderer] XML loaded successfully. Rendering child nodes. Count: " +
                  std::to_string(document.rootNodeCount));
    }
    LogUnreadActions(document.elements);
    if (!drawer) return;
    // The lambdas hold a Ref and test it when they run, so a click that arrives after the renderer
    // is destroyed does nothing.
    engine::Ref<SDUIRenderer> self(this);
    ClickHandler onClick = [self](const std::optional<ActionPayload>& action) {
        if (self) self->OnButtonClicked(action);
    };
    InstantiateCustomPrefabDelegate custom = [self](const std::string& id,
                                                    engine::Transform& parent) {
        engine::GameObject* made = nullptr;
        if (self && self->OnInstantiateCustomPrefab)
            made = self->OnInstantiateCustomPrefab(id, parent);
        // The shared hook is asked only when this renderer's own hook is unset or returned null.
        if (!made && GlobalCustomPrefabHook()) made = GlobalCustomPrefabHook()(id, parent);
        return made;
    };
    try {
        drawer->RenderChildNodes(document.elements, targetParent, MarkupDialect::Inline,
                                 activeContent, onClick, custom, *this);
        drawer->Rebuild(targetParent);
    } catch (const std::exception& failure) {
        Log::Error(std::string("Error parsing SDUI content XML: ") + failure.what());
        // The failure elements are added to anything drawn before the exception, as the parent is
        // not cleared again. The `false` asks for no close button, unlike the popup, since a page
        // has nothing to close.
        drawer->RenderChildNodes(FailureElements(failure.what(), false), targetParent,
                                 MarkupDialect::Inline, activeContent, onClick, custom, *this);
    }
}

void SDUIRenderer::OnButtonClicked(const std::optional<ActionPayload>& action) {
    if (action && OnActionTriggered) OnActionTriggered(*action);
}

}  // namespace zoo::sdui
