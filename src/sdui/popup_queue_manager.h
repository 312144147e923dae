#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "backend/supabase.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/transform.h"
#include "sdui/sdui_models.h"

namespace zoo::sdui {

class PopupQueueManager;
class ServerDrivenPopup;

/// The retrying sender's connection prompt on the client: a forced connection-failed popup.
/// A request waiting on it never waits for ever: when the popup goes away without a choice
/// (replaced, dismissed, never shown, destroyed with its scene) and no other connection popup
/// is shown, every waiting request is answered as "return to title".
class ConnectionFailedPopupPrompt : public backend::IConnectionFailedPrompt {
  public:
    explicit ConnectionFailedPopupPrompt(PopupQueueManager& queue) : queue_(queue) {}

    void ShowConnectionFailed(const backend::ConnectionFailedPopup& popup,
                              std::function<void(const platform::TextMap&)> onSubmit) override;
    void ReturnToTitle() override;

    /// Answers the waiting requests when no connection popup is shown any more.
    void Check();
    /// Answers them in any case (the queue is going away).
    void GiveUp();

    /// Puts the main menu into its logged-out title state; set by the front end.
    static std::function<void()>& ReturnToTitleHook();

  private:
    PopupQueueManager& queue_;
    std::function<void(const platform::TextMap&)> answer_;
    std::set<std::string> shownIds_;
};

/// The one popup queue of a scene: every modal message of the client goes through it, one
/// config at a time, first in first out, shown by one reused popup object.
class PopupQueueManager : public engine::Component {
  public:
    PopupQueueManager();
    ~PopupQueueManager() override;

    /// The last queue created; none once it is destroyed.
    static PopupQueueManager* Instance();

    /// Template of the popup object; when empty, the first popup object of the scene is used.
    std::string popupPrefab;
    /// Parent of the popup object; when absent, the first active canvas.
    engine::Ref<engine::Transform> canvasTransform;
    std::deque<PopupConfig> popupQueue;
    engine::Ref<ServerDrivenPopup> activePopupInstance;

    /// Drops a config whose id equals that of the open popup or of a queued one (two absent
    /// ids are equal), else queues it and shows it when nothing is open.
    void QueuePopup(PopupConfig config);
    /// Reads popup JSON and queues it; empty text and "null" queue nothing.
    void QueuePopup(std::string_view jsonPayload);
    /// Shows the config at once in place of the open popup, bypassing the queue.
    void ForceShowPopup(PopupConfig config);
    /// Empties the queue, then closes the open popup.
    void ClearQueueAndDismiss();

    void ShowSuccess(const std::string& message);
    void ShowWarning(const std::string& warning, std::function<void()> onClick = nullptr,
                     bool showCancel = false);
    void ShowConfirmation(const std::string& title, const std::string& message,
                          const std::string& confirmText, std::function<void()> onClick);
    void ShowTextInput(const std::string& hint, std::function<void(const std::string&)> onSubmit,
                       bool showCancel = false);
    void ShowItemObtained(const std::string& message, const std::string& iconId,
                          const std::string& quantity);

    /// Whether the popup object exists and is open.
    bool IsShowing() const;
    /// The id of the config the open popup shows.
    std::optional<std::string> OpenPopupId() const;

    void Awake() override;
    void OnDestroy() override;

  private:
    friend class ConnectionFailedPopupPrompt;

    void ProcessQueue();
    void ShowPopup(PopupConfig config);
    void OnPopupClosed();
    /// The popup object, made from the template at the first showing.
    ServerDrivenPopup* EnsurePopup();

    std::optional<std::string> foundTemplate_;
    ConnectionFailedPopupPrompt prompt_;
};

}  // namespace zoo::sdui
