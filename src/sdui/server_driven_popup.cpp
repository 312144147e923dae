/*
 * Draws a config's markup, runs the action of the clicked button and animates opening and closing.
 * Show fills the content container first and then starts the opening transition. A click reaches
 * OnButtonClicked, which mostly goes on to Close, the closing transition and FinishClose, where
 * the callbacks run. An edge-function action instead waits in a coroutine for its reply before
 * closing. The steps share activeContent, filled by drawing and read on a click, and
 * transitionCoroutine, the one running transition.
 */
#include "sdui/server_driven_popup.h"

#include <utility>

#include "backend/supabase.h"
#include "backend/supabase_functions.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/time.h"
#include "sdui/markup_parser.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/warning_screen.h"
#include "ui/canvas_group.h"
#include "ui/image.h"

namespace zoo::sdui {

using engine::Log;

namespace {

constexpr const char* kRadius = "_CircleRadius";
constexpr float kBackdropAlpha = 0.6f;

}  // namespace

// A name that was never set reads as 0, and the lookup adds no entry to the map.
float PopupMaterial::GetFloat(const std::string& name) const {
    auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

// The function-local static gives all callers one event, made on first use, so listeners can
// subscribe before a popup exists.
engine::Event<const ActionPayload&>& ServerDrivenPopup::OnActionExecuted() {
    static engine::Event<const ActionPayload&> event;
    return event;
}

std::function<void()>& ServerDrivenPopup::ScrollToGemsHook() {
    static std::function<void()> hook;
    return hook;
}

// Empty both before the first showing and for a config without an id. FinishClose leaves
// currentConfig in place, so after closing this still gives the last popup's id; IsOpen tells the
// two states apart.
std::optional<std::string> ServerDrivenPopup::CurrentPopupId() const {
    return currentConfig ? currentConfig->id : std::nullopt;
}

void ServerDrivenPopup::Show(PopupConfig config, std::function<void()> onClosed) {
    ++showing_;
    currentConfig = std::move(config);
    onClosedCallback = std::move(onClosed);
    IsOpen = true;
    // Clearing does not depend on the new config having content, so an empty popup does not keep
    // the previous one's widgets.
    if (drawer && contentContainer) drawer->ClearContainer(*contentContainer);
    activeContent.Clear();
    if (currentConfig->content && !currentConfig->content->empty()) Render(*currentConfig->content);
    Set(true);
    StartTransition(TransitionIn());
}

void ServerDrivenPopup::Render(const std::string& content) {
    MarkupDocument document = ParseMarkup(content, MarkupDialect::Popup);
    // A parse error is only logged; whatever elements the document holds are still drawn below.
    if (document.error) Log::Error("Error parsing SDUI content XML: " + *document.error);
    if (!drawer || !contentContainer) return;
    // The handler checks this reference on each click, so a button that outlives the popup does
    // nothing.
    engine::Ref<ServerDrivenPopup> self(this);
    ClickHandler onClick = [self](const std::optional<ActionPayload>& action) {
        if (self) self->OnButtonClicked(action);
    };
    try {
        drawer->RenderChildNodes(document.elements, *contentContainer, MarkupDialect::Popup,
                                 activeContent, onClick, GlobalCustomPrefabHook(), *this);
    } catch (const std::exception& failure) {
        Log::Error(std::string("Error parsing SDUI content XML: ") + failure.what());
        // A button drawn before the failure still closes the popup; otherwise it gets one.
        drawer->RenderChildNodes(FailureElements(failure.what(), activeContent.buttons.empty()),
                                 *contentContainer, MarkupDialect::Popup, activeContent, onClick,
                                 GlobalCustomPrefabHook(), *this);
    }
}

// The closing animation needs an active object. Without one the close finishes here, and the
// callbacks have run before this returns.
void ServerDrivenPopup::Close() {
    if (gameObject().activeInHierarchy()) {
        StartTransition(TransitionOut());
        return;
    }
    FinishClose();
}

void ServerDrivenPopup::FinishClose() {
    Set(false);
    // Cleared before the callbacks run: one that shows the next popup sets it to true again, and
    // that must be the last write.
    IsOpen = false;
    // Copies: a callback may show the next popup, which replaces both.
    auto onClose = currentConfig ? currentConfig->onCloseCallback : nullptr;
    auto onClosed = onClosedCallback;
    if (onClose) onClose();
    if (onClosed) onClosed();
}

void ServerDrivenPopup::OnButtonClicked(const std::optional<ActionPayload>& action) {
    // The first click turns off every drawn button, so a second click cannot run another action
    // during the wait or the closing animation. The next Show draws new ones.
    for (auto& button : activeContent.buttons)
        if (button) button->SetInteractable(false);
    if (!action) return Close();
    const std::string& type = action->type;
    if (type == "callback") {
        if (currentConfig)
            if (const auto* callback = FindCallback(*currentConfig, action->callbackIndex))
                (*callback)();
        return Close();
    }
    if (type == "submit") {
        if (currentConfig && currentConfig->onSubmitCallback) {
            // The copy keeps the function alive while it runs, even if it causes currentConfig to
            // be replaced.
            auto submit = currentConfig->onSubmitCallback;
            submit(BuildSubmitMap(activeContent.InputTexts(), action->payload));
        }
        return Close();
    }
    if (type == "invoke_function") {
        // No Close here: the popup stays up during the call, and the coroutine closes it after the
        // reply.
        StartCoroutine(InvokeEdgeFunction(*action));
        return;
    }
    // A type that matches none of the names does nothing but close the popup.
    if (type == "navigate") HandleNavigation(action->navigationTarget);
    Close();
}

// The action is taken by value because the coroutine goes on after the click handler, and the
// reference it was given, are gone.
engine::Routine ServerDrivenPopup::InvokeEdgeFunction(ActionPayload action) {
    // Remembers which showing sent the call. If this is 3 and another Show raises showing_ to 4
    // during the wait, the final comparison fails and the newer popup stays open.
    uint64_t showing = showing_;
    platform::Json body = platform::Json::object();
    for (const auto& [key, value] : BuildFunctionBody(action.payload, activeContent.InputTexts()))
        body[key] = value;
    SetInteractable(false);
    backend::SupabaseResponse<> response;
    backend::Supabase* root = backend::Supabase::Instance();
    // A refused name or a missing root puts its message in response.Error without making a call.
    if (!IsCallableFunctionName(action.functionName)) {
        response.Error = "Refused the edge function name '" + action.functionName + "'";
    } else if (!root) {
        response.Error = "No Supabase root exists";
    } else {
        auto calling = root->Functions().Invoke(action.functionName, body);
        response = co_await calling;
    }
    SetInteractable(true);
    if (!response.Success()) {
        Log::Error("SDUI Edge Function invocation failed: " + response.ErrorForLog());
        if (WarningScreen* warnings = WarningScreen::instance())
            warnings->ShowWarning(response.Error);
    } else {
        // The reply may itself be a popup record. It is queued only with a non-empty id; any other
        // reply is dropped, and the event below is raised either way.
        PopupConfigRead reply = ReadPopupConfig(response.Result);
        if (reply.config && reply.config->id && !reply.config->id->empty())
            if (PopupQueueManager* queue = PopupQueueManager::Instance())
                queue->QueuePopup(std::move(*reply.config));
        OnActionExecuted().Invoke(action);
    }
    // A popup shown meanwhile (a forced one, or the reply itself) is not closed unseen.
    if (showing_ == showing) Close();
}

void ServerDrivenPopup::HandleNavigation(const std::string& target) {
    if (target.empty()) return;
    // Without a hook this target falls through to the warning, like an unknown one.
    if (target == "emotes_gems" && ScrollToGemsHook()) {
        ScrollToGemsHook()();
        return;
    }
    Log::Warning("Navigation target '" + target + "' is not supported yet.");
}

void ServerDrivenPopup::SetInteractable(bool interactable) {
    if (auto* group = GetComponent<ui::CanvasGroup>()) group->interactable = interactable;
}

bool ServerDrivenPopup::visible() const {
    const auto* group = GetComponent<ui::CanvasGroup>();
    return group && group->alpha > 0.0f;
}

bool ServerDrivenPopup::interactable() const {
    const auto* group = GetComponent<ui::CanvasGroup>();
    return group && group->interactable;
}

void ServerDrivenPopup::StartTransition(engine::Routine routine) {
    // The old transition stops first, so two routines never write radius and scale in turn.
    if (transitionCoroutine) StopCoroutine(transitionCoroutine);
    transitionCoroutine = {};
    // An inactive popup cannot animate: it shows its opened state at once.
    if (!gameObject().activeInHierarchy()) return Apply({kOpenRadius, 1.0f});
    transitionCoroutine = StartCoroutine(std::move(routine));
}

void ServerDrivenPopup::Apply(TransitionFrame frame) {
    if (blurMaterialInstance) {
        blurMaterialInstance->SetFloat(kRadius, frame.radius);
        // The backdrop darkens as the circle grows.
        if (auto* backdrop = GetComponent<ui::Image>())
            backdrop->color.a = kBackdropAlpha * frame.radius / kOpenRadius;
    }
    if (contentContainer)
        contentContainer->SetLocalScale(engine::Vec3(frame.scale, frame.scale, frame.scale));
}

engine::Routine ServerDrivenPopup::TransitionIn() {
    // SetFloat then changes only this popup's copy, not the shared blurMaterial. Later openings
    // reuse the copy.
    if (!blurMaterialInstance && blurMaterial)
        blurMaterialInstance = std::make_shared<PopupMaterial>(*blurMaterial);
    float elapsed = 0.0f;
    Apply({0.0f, 0.0f});
    while (elapsed < kOpenSeconds) {
        elapsed += engine::Time::deltaTime();
        Apply(OpenFrame(elapsed));
        co_await engine::NextFrame{};
    }
    // Frame times rarely add up to kOpenSeconds exactly, so the end state is set outright.
    Apply({kOpenRadius, 1.0f});
    transitionCoroutine = {};
}

engine::Routine ServerDrivenPopup::TransitionOut() {
    // Starts from the current radius and scale, so closing halfway through the opening does not
    // jump. Missing parts count as fully open.
    TransitionFrame start{
        blurMaterialInstance ? blurMaterialInstance->GetFloat(kRadius) : kOpenRadius,
        contentContainer ? contentContainer->localScale().x : 1.0f};
    float elapsed = 0.0f;
    while (elapsed < kCloseSeconds) {
        elapsed += engine::Time::deltaTime();
        Apply(CloseFrame(start, elapsed));
        co_await engine::NextFrame{};
    }
    Apply({0.0f, 0.0f});
    // Cleared before FinishClose, whose callbacks may call Show: StartTransition then does not
    // stop this still running routine, and the handle it stores is not overwritten.
    transitionCoroutine = {};
    FinishClose();
}

void ServerDrivenPopup::OnDestroy() {
    blurMaterialInstance.reset();
}

}  // namespace zoo::sdui
