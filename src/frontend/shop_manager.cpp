/*
 * Shows a shop page described by the server and runs the function calls its elements trigger.
 * Enabling, starting and signing in lead to a fetch, whose reply is parsed and handed to the SDUI
 * renderer. An action from the renderer becomes a backend call of its own, and a successful one
 * queues the reply as a popup, then reloads the profile and the shop. `actionsInFlight_` is shared
 * by the running calls and keeps the same call from running twice at once. Coroutines and
 * callbacks hold a Ref to the manager and test it before use, since it can be destroyed while a
 * reply is pending.
 */
#include "frontend/shop_manager.h"

#include <exception>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_functions.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "platform/json_util.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/sdui_renderer.h"
#include "sdui/server_driven_popup.h"

namespace zoo::frontend {

using engine::Log;
using engine::Ref;

namespace {

// A function-local static is built on first use, so it doesn't depend on the order in which
// globals are initialised.
Ref<ShopManager>& TheInstance() {
    static Ref<ShopManager> instance;
    return instance;
}

constexpr const char* kInvokeFunction = "invoke_function";

// The payload is part of the key, so one function called for two different payloads counts as two
// calls that may run side by side.
std::string ActionKey(const sdui::ActionPayload& action) {
    return action.functionName + "\n" + platform::ToJsonText(platform::Json(action.payload));
}

/// Takes a call off the in-flight list when its routine ends, or is stopped with its host.
struct InFlight {
    Ref<ShopManager> shop;
    std::set<std::string>* calls;
    std::string key;
    // `calls` points into the shop itself, so the set may be touched only while the shop still
    // exists.
    ~InFlight() {
        if (shop) calls->erase(key);
    }
};

}  // namespace

ShopManager* ShopManager::Instance() {
    return TheInstance().get();
}

bool ShopManager::SignedIn() {
    auto* root = backend::Supabase::Instance();
    return root && root->Auth().CurrentUser().has_value();
}

// The first instance to wake keeps the place; a later one destroys its whole game object, not just
// this component.
void ShopManager::Awake() {
    if (TheInstance() && TheInstance().get() != this) {
        engine::Destroy(&gameObject());
        return;
    }
    TheInstance() = this;
}

// A destroyed duplicate is not the registered instance and must not clear the entry of the one
// that is.
void ShopManager::OnDestroy() {
    if (TheInstance().get() == this) TheInstance() = {};
}

void ShopManager::OnEnable() {
    refresh_.Subscribe(this);
    Ref<ShopManager> self(this);
    if (auto* root = backend::Supabase::Instance())
        authToken_ = root->Auth().OnAuthStateChange.Subscribe([self](const std::string& state) {
            if (self) self->HandleAuthStateChanged(state);
        });
    // Covers a session that was signed in before the subscription, for which no "SIGNED_IN" event
    // may follow.
    if (SignedIn()) FetchAndRenderShop();
}

void ShopManager::OnDisable() {
    refresh_.Unsubscribe();
    if (auto* root = backend::Supabase::Instance())
        root->Auth().OnAuthStateChange.Unsubscribe(authToken_);
}

void ShopManager::Start() {
    if (auto* renderer = FindRenderer(false)) {
        Ref<ShopManager> self(this);
        renderer->OnActionTriggered = [self](const sdui::ActionPayload& action) {
            if (self) self->HandleActionTriggered(action);
        };
    }
    if (SignedIn()) FetchAndRenderShop();
}

// Looks on this object, then its parents, and in the whole scene only when `anywhere` is set. The
// result is kept, and the search repeats only when the reference is empty.
sdui::SDUIRenderer* ShopManager::FindRenderer(bool anywhere) {
    if (!sduiRenderer) sduiRenderer = GetComponent<sdui::SDUIRenderer>();
    if (!sduiRenderer) sduiRenderer = GetComponentInParent<sdui::SDUIRenderer>();
    if (!sduiRenderer && anywhere) sduiRenderer = engine::FindObjectOfType<sdui::SDUIRenderer>();
    return sduiRenderer.get();
}

void ShopManager::FetchAndRenderShop() {
    StartCoroutine(FetchShopCoroutine());
}

void ShopManager::HandleLocalProfileFetched(const MainMenuManager::ProfileData&) {
    FetchAndRenderShop();
}

void ShopManager::HandleAuthStateChanged(const std::string& state) {
    if (state == "SIGNED_IN") FetchAndRenderShop();
}

void ShopManager::HandlePopupActionExecuted(const sdui::ActionPayload&) {
    if (auto* menu = MainMenuManager::instance()) menu->FetchUserProfile().Forget("[ShopManager]");
    FetchAndRenderShop();
}

// Ignores other action types and a call without a function name. A second tap while the same call
// is running is dropped, not queued.
void ShopManager::HandleActionTriggered(const sdui::ActionPayload& action) {
    if (action.type != kInvokeFunction || action.functionName.empty()) return;
    if (actionsInFlight_.count(ActionKey(action))) return;
    StartCoroutine(ExecuteActionCoroutine(action));
}

engine::Routine ShopManager::FetchShopCoroutine() {
    Ref<ShopManager> self(this);
    auto* root = backend::Supabase::Instance();
    if (!root) co_return;
    auto calling = root->Functions().Invoke("shop", platform::Json::object());
    backend::SupabaseResponse<> reply = co_await calling;
    if (!self) co_return;
    if (!reply.Success()) {
        Log::Error("[ShopManager] Failed to fetch shop: " + reply.ErrorForLog());
        co_return;
    }
    try {
        sdui::PopupConfigRead page = sdui::ReadPopupConfig(reply.Result);
        // Thrown so that a read error ends in the same log line as any other exception of the
        // parsing.
        if (page.error) throw std::runtime_error(*page.error);
        // A page without content is no error: the fetch ends and whatever was rendered before
        // stays.
        if (!page.config || !page.config->content || page.config->content->empty()) co_return;
        auto* renderer = FindRenderer(true);
        if (!renderer) {
            Log::Error("[ShopManager] SDUIRenderer component not found!");
            co_return;
        }
        renderer->Render(*page.config->content, shopContainer ? *shopContainer : transform());
    } catch (const std::exception& failure) {
        Log::Error(std::string("[ShopManager] Error parsing shop XML: ") + failure.what());
    }
}

// The action is taken by value because the coroutine outlives the callback whose reference it came
// from.
engine::Routine ShopManager::ExecuteActionCoroutine(sdui::ActionPayload action) {
    Ref<ShopManager> self(this);
    // The guard lives in the coroutine's frame, so every exit, including the early ones below,
    // frees the key for another try.
    InFlight guard{self, &actionsInFlight_, ActionKey(action)};
    actionsInFlight_.insert(guard.key);
    auto* root = backend::Supabase::Instance();
    if (!root) co_return;
    platform::Json body = platform::Json::object();
    for (const auto& [key, value] : action.payload) body[key] = value;
    auto calling = root->Functions().Invoke(action.functionName, std::move(body));
    backend::SupabaseResponse<> reply = co_await calling;
    if (!self) co_return;
    if (reply.Success()) {
        if (auto* queue = sdui::PopupQueueManager::Instance()) queue->QueuePopup(reply.Result);
        if (auto* menu = MainMenuManager::instance())
            menu->FetchUserProfile().Forget("[ShopManager]");
        FetchAndRenderShop();
        co_return;
    }
    // After a failure the user sees a warning, and neither the profile nor the shop is reloaded.
    Log::Error("[ShopManager] Action " + action.functionName + " failed: " + reply.ErrorForLog());
    if (auto* queue = sdui::PopupQueueManager::Instance()) queue->ShowWarning(reply.Error);
}

}  // namespace zoo::frontend
