/*
 * Shows popups one at a time through a single reused ServerDrivenPopup and queues the others.
 * QueuePopup adds to the queue, ProcessQueue takes the front entry when nothing is open, and
 * closing a popup calls OnPopupClosed, which starts the next. The connection prompt shares this
 * popup: it forces its own on screen and keeps one pending answer, which Check ends with an empty
 * map once none of its popups is open. Paths that change the open popup therefore finish with a
 * Check.
 */
#include "sdui/popup_queue_manager.h"

#include <utility>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/templates.h"
#include "sdui/popup_builders.h"
#include "sdui/server_driven_popup.h"
#include "ui/canvas.h"

namespace zoo::sdui {

using engine::Log;

namespace {

engine::Ref<PopupQueueManager>& Stored() {
    static engine::Ref<PopupQueueManager> stored;
    return stored;
}

}  // namespace

// One hook shared by the whole program; while it is empty, ReturnToTitle does nothing.
std::function<void()>& ConnectionFailedPopupPrompt::ReturnToTitleHook() {
    static std::function<void()> hook;
    return hook;
}

void ConnectionFailedPopupPrompt::ShowConnectionFailed(
    const backend::ConnectionFailedPopup& popup,
    std::function<void(const platform::TextMap&)> onSubmit) {
    PopupConfig config;
    config.id = popup.id;
    config.templateName = popup.templateName;
    config.content = popup.content;
    engine::Ref<PopupQueueManager> queue(&queue_);
    config.onSubmitCallback = [queue](const platform::TextMap& submitted) {
        if (!queue) return;
        auto& prompt = queue->prompt_;
        // The answer is taken out and the state cleared before the call, so a Check that runs
        // during or after it finds nothing waiting and can't answer a second time.
        auto answer = std::move(prompt.answer_);
        prompt.answer_ = nullptr;
        prompt.shownIds_.clear();
        if (answer) answer(submitted);
    };
    config.onCloseCallback = [queue] {
        if (queue) queue->prompt_.Check();
    };
    // The new popup replaces any older connection popup; its choice answers every request
    // still waiting, so nothing is answered while it is being put up.
    answer_ = nullptr;
    // Ids collect until an answer is given, so Check accepts any connection popup shown since the
    // last one.
    shownIds_.insert(popup.id);
    queue_.ForceShowPopup(std::move(config));
    answer_ = std::move(onSubmit);
    // If the popup could not be put up, for instance without a canvas, this gives up at once
    // instead of leaving the requests waiting.
    Check();
}

void ConnectionFailedPopupPrompt::ReturnToTitle() {
    if (auto& hook = ReturnToTitleHook()) hook();
}

// The answer may stay pending only while the open popup is one of the prompt's own. A different
// popup in its place counts as giving up, just like no popup at all.
void ConnectionFailedPopupPrompt::Check() {
    if (!answer_) return;
    auto open = queue_.OpenPopupId();
    if (queue_.IsShowing() && open && shownIds_.count(*open)) return;
    GiveUp();
}

// Harmless to call with nothing pending. Setting `answer_` to null after the move matters, because
// a moved-from std::function has an unspecified value and Check tests it.
void ConnectionFailedPopupPrompt::GiveUp() {
    auto answer = std::move(answer_);
    answer_ = nullptr;
    shownIds_.clear();
    // No "submit_mode": the waiting requests end as "return to title".
    if (answer) answer(platform::TextMap{});
}

PopupQueueManager::PopupQueueManager() : prompt_(*this) {}

// Covers a manager that goes away while still registered: `prompt_` is a member, so the registered
// pointer would dangle. The comparison leaves another manager's prompt in place.
PopupQueueManager::~PopupQueueManager() {
    if (backend::Supabase::ConnectionFailedPrompt() == &prompt_)
        backend::Supabase::SetConnectionFailedPrompt(nullptr);
}

PopupQueueManager* PopupQueueManager::Instance() {
    return Stored().get();
}

void PopupQueueManager::Awake() {
    // The last manager to wake becomes the instance, which is why OnDestroy clears it only when it
    // still points to this one.
    Stored() = this;
    backend::Supabase::SetConnectionFailedPrompt(&prompt_);
}

void PopupQueueManager::OnDestroy() {
    if (Stored().get() == this) Stored() = nullptr;
    // Answered while still registered, so giving up also returns the menu to the title.
    prompt_.GiveUp();
    if (backend::Supabase::ConnectionFailedPrompt() == &prompt_)
        backend::Supabase::SetConnectionFailedPrompt(nullptr);
}

bool PopupQueueManager::IsShowing() const {
    return activePopupInstance && activePopupInstance->IsOpen;
}

std::optional<std::string> PopupQueueManager::OpenPopupId() const {
    if (!IsShowing()) return std::nullopt;
    return activePopupInstance->CurrentPopupId();
}

// Drops a popup whose id is already open or queued. The client's own builders make a new GUID each
// time, so two equal messages from them are both shown.
void PopupQueueManager::QueuePopup(PopupConfig config) {
    if (IsShowing() && activePopupInstance->CurrentPopupId() == config.id) return;
    for (const auto& queued : popupQueue)
        if (queued.id == config.id) return;
    popupQueue.push_back(std::move(config));
    ProcessQueue();
}

void PopupQueueManager::QueuePopup(std::string_view jsonPayload) {
    PopupConfigRead read = ReadPopupConfig(jsonPayload);
    if (read.error) {
        Log::Error("Failed to parse SDUI Popup JSON: " + *read.error);
        return;
    }
    // A payload can also read without an error and without a configuration; nothing is queued
    // then.
    if (read.config) QueuePopup(std::move(*read.config));
}

void PopupQueueManager::ForceShowPopup(PopupConfig config) {
    // The queue itself is not touched here: the forced popup goes past the entries waiting in it.
    if (IsShowing()) activePopupInstance->Close();
    ShowPopup(std::move(config));
}

void PopupQueueManager::ClearQueueAndDismiss() {
    // Emptied before closing, so that OnPopupClosed finds no next popup to show.
    popupQueue.clear();
    if (IsShowing()) activePopupInstance->Close();
}

void PopupQueueManager::ProcessQueue() {
    if (IsShowing() || popupQueue.empty()) return;
    // Taken off the queue before it is shown, so a nested ProcessQueue can't show it twice. If no
    // popup object can be made, the entry is not put back.
    PopupConfig next = std::move(popupQueue.front());
    popupQueue.pop_front();
    ShowPopup(std::move(next));
}

// Returns the popup object in use, or makes one. The template comes from `popupPrefab`, else from
// a popup found in the scene; null is returned, after an error is logged, when the template, the
// canvas or the component is missing.
ServerDrivenPopup* PopupQueueManager::EnsurePopup() {
    if (activePopupInstance) return activePopupInstance.get();
    std::string templateName = popupPrefab;
    if (templateName.empty()) {
        if (!foundTemplate_) {
            engine::Scene* scene = gameObject().scene();
            ServerDrivenPopup* found =
                scene ? scene->FindObjectOfType<ServerDrivenPopup>(true) : nullptr;
            if (found && found->gameObject().templateName().empty()) {
                // An authored popup of the scene, not made from a template: it is the one.
                activePopupInstance = found;
                return found;
            }
            // Remembered so that later calls can make a popup without searching the scene again.
            // When nothing is found it stays unset, and the next call searches anew.
            if (found) foundTemplate_ = found->gameObject().templateName();
        }
        templateName = foundTemplate_.value_or("");
    }
    if (templateName.empty() || !engine::Templates::Has(templateName)) {
        Log::Error(
            "PopupPrefab is not assigned to PopupQueueManager and could not be found in scene.");
        return nullptr;
    }
    // The assigned canvas wins; otherwise the first active root canvas is taken.
    engine::Transform* parent = canvasTransform.get();
    if (!parent)
        for (ui::Canvas* canvas : ui::Canvas::RootCanvases())
            if (canvas->isActiveAndEnabled()) {
                parent = &canvas->transform();
                break;
            }
    if (!parent) {
        Log::Error("No Canvas found to instantiate ServerDrivenPopup.");
        return nullptr;
    }
    engine::GameObject* made = engine::Instantiate(templateName, parent);
    ServerDrivenPopup* popup =
        made ? made->GetComponentInChildren<ServerDrivenPopup>(true) : nullptr;
    if (!popup) {
        Log::Error(
            "PopupPrefab is not assigned to PopupQueueManager and could not be found in scene.");
        // Removes the instance that turned out to hold no popup, so it doesn't stay behind on the
        // canvas.
        if (made) engine::Destroy(made);
        return nullptr;
    }
    activePopupInstance = popup;
    return popup;
}

void PopupQueueManager::ShowPopup(PopupConfig config) {
    ServerDrivenPopup* popup = EnsurePopup();
    if (popup) {
        // The callback tests this Ref before use, where a plain `this` could not be tested.
        engine::Ref<PopupQueueManager> self(this);
        popup->Show(std::move(config), [self] {
            if (self) self->OnPopupClosed();
        });
    }
    // Runs even when no popup could be made, so a pending connection prompt is not left waiting.
    prompt_.Check();
}

void PopupQueueManager::OnPopupClosed() {
    // The next popup goes up first, so that Check judges the prompt by what is open now.
    ProcessQueue();
    prompt_.Check();
}

void PopupQueueManager::ShowSuccess(const std::string& message) {
    QueuePopup(MakeSuccessPopup(message));
}

void PopupQueueManager::ShowWarning(const std::string& warning, std::function<void()> onClick,
                                    bool showCancel) {
    QueuePopup(MakeWarningPopup(warning, std::move(onClick), showCancel));
}

void PopupQueueManager::ShowConfirmation(const std::string& title, const std::string& message,
                                         const std::string& confirmText,
                                         std::function<void()> onClick) {
    QueuePopup(MakeConfirmationPopup(title, message, confirmText, std::move(onClick)));
}

void PopupQueueManager::ShowTextInput(const std::string& hint,
                                      std::function<void(const std::string&)> onSubmit,
                                      bool showCancel) {
    QueuePopup(MakeTextInputPopup(hint, std::move(onSubmit), showCancel));
}

void PopupQueueManager::ShowItemObtained(const std::string& message, const std::string& iconId,
                                         const std::string& quantity) {
    QueuePopup(MakeItemObtainedPopup(message, iconId, quantity));
}

}  // namespace zoo::sdui
