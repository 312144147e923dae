#include "frontend/main_menu_login_debug.h"

#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "backend/supabase_functions.h"
#include "engine/log.h"
#include "engine/object.h"
#include "frontend/main_menu_manager.h"

namespace zoo::frontend {

using engine::Log;

MainMenuLoginDebug::TokenData MainMenuLoginDebug::TokenData::FromJson(const platform::Json& json) {
    if (!json.is_object() || !json.contains("access_token") || !json["access_token"].is_string() ||
        !json.contains("refresh_token") || !json["refresh_token"].is_string())
        throw std::runtime_error("a testing key is not two token texts");
    return {json["access_token"].get<std::string>(), json["refresh_token"].get<std::string>()};
}

void MainMenuLoginDebug::Start() {
    FetchKeys().Forget("[MainMenuLoginDebug]");
}

engine::Task<void> MainMenuLoginDebug::FetchKeys() {
    engine::Ref<MainMenuLoginDebug> self(this);
    auto* root = backend::Supabase::Instance();
    if (!root) co_return;
    auto calling = root->Functions().Invoke("get-testing-keys");
    backend::SupabaseResponse<> reply = co_await calling;
    if (!self) co_return;
    if (!reply.Success()) {
        Log::Error("Failed to get testing keys: " + reply.ErrorForLog());
        co_return;
    }
    // The reply is made of tokens: a failure to read it says so without quoting it.
    std::optional<platform::Json> list = platform::ParseJson(reply.Result);
    std::vector<TokenData> read;
    try {
        if (!list || !list->is_array()) throw std::runtime_error("not a list");
        for (const auto& item : *list) read.push_back(TokenData::FromJson(item));
    } catch (const std::exception&) {
        Log::Error("Failed to read the testing keys: the reply is not a list of token records.");
        co_return;
    }
    keys = std::move(read);
}

engine::Task<void> MainMenuLoginDebug::Done(engine::Task<bool> task) {
    bool signedIn = co_await task;
    // Looked up after the wait, so the log line tells the token state the sign-in left behind,
    // also when it failed.
    auto* root = backend::Supabase::Instance();
    bool held = root && !root->Auth().SessionToken().empty();
    Log::Info(std::string("[MainMenuLoginDebug] Access token held: ") + (held ? "True" : "False"));
    if (!signedIn) co_return;
    if (auto* menu = MainMenuManager::instance()) {
        auto showing = menu->SetMainMenuActive(true);
        co_await showing;
    }
}

}  // namespace zoo::frontend
