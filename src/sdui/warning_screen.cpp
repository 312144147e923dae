/*
 * Forwards warnings to the popup queue and draws nothing itself. The shorter overloads fill in
 * defaults and end in the four-argument one.
 */
#include "sdui/warning_screen.h"

#include "engine/log.h"
#include "engine/object.h"
#include "sdui/popup_queue_manager.h"

namespace zoo::sdui {

namespace {

engine::Ref<WarningScreen>& Stored() {
    static engine::Ref<WarningScreen> stored;
    return stored;
}

}  // namespace

WarningScreen* WarningScreen::instance() {
    return Stored().get();
}

void WarningScreen::Start() {
    Stored() = this;
}

// Clears the reference only while it still names this object, so destroying an older screen after
// a newer one has started leaves the newer one registered.
void WarningScreen::OnDestroy() {
    if (Stored().get() == this) Stored() = nullptr;
}

void WarningScreen::ShowWarning(const std::string& warning) {
    ShowWarning(warning, nullptr, false, false);
}

void WarningScreen::ShowWarning(const std::string& warning, std::function<void()> onClick,
                                bool isForcedAction) {
    ShowWarning(warning, std::move(onClick), isForcedAction, false);
}

void WarningScreen::ShowWarning(const std::string& warning, std::function<void()> onClick, bool,
                                bool showCancel) {
    PopupQueueManager* queue = PopupQueueManager::Instance();
    // Without a queue the text goes to the log and onClick is dropped without being called.
    if (!queue) {
        engine::Log::Error("PopupQueueManager.Instance is null! Cannot show warning: " + warning);
        return;
    }
    queue->ShowWarning(warning, std::move(onClick), showCancel);
}

}  // namespace zoo::sdui
