/*
 * Builds the menu scene's shared objects and turns the process into a dedicated server when the
 * environment holds a backend key. `RegisterMenuScene` only registers a builder; the objects
 * appear when the scene is loaded. `RunStartUpStep` then loads the environment, applies the
 * settings to those objects and, with a key, calls `InitServer`. That function configures the
 * network manager found in the scene, starts it and asks the `Matchmaker` for the first rooms. The
 * environment has to be loaded before the other steps, since they all read their values from it.
 */
#include "hosting/dedicated_server.h"

#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "backend/supabase.h"
#include "backend/supabase_auth.h"
#include "bots/bot_controller.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/scene_manager.h"
#include "hosting/environment.h"
#include "hosting/matchmaker.h"
#include "hosting/server_drain.h"
#include "hosting/supabase_authenticator.h"
#include "hosting/supabase_heartbeat.h"
#include "hosting/zoovanta_network_manager.h"
#include "match/game_scene.h"
#include "match/player_api.h"

namespace zoo::hosting {

using engine::Log;

void RegisterMenuScene(std::function<void(engine::Scene&)> clientPart) {
    match::RegisterGameScene();
    // The hook looks before it adds, so a root that passes through it twice still carries one
    // heartbeat.
    backend::Supabase::SetRootObjectHook([](engine::GameObject& root) {
        if (root.GetComponent<SupabaseHeartbeat>() == nullptr)
            root.AddComponent<SupabaseHeartbeat>();
    });
    // The builder runs later than this call, so it keeps its own copy of `clientPart`.
    engine::SceneManager::RegisterScene(
        ZoovantaNetworkManager::kMenuScene, [clientPart](engine::Scene& scene) {
            auto* networking = engine::GameObject::Create("NetworkManager");
            auto* auth = networking->AddComponent<SupabaseAuthenticator>();
            auto* manager = networking->AddComponent<ZoovantaNetworkManager>();
            networking->AddComponent<ServerDrain>();
            manager->authenticator = auth;
            manager->serverSettings.authenticationTimeout =
                SupabaseAuthenticator::kAuthenticationTimeoutSeconds;
            auto* root = engine::GameObject::Create("Supabase");
            root->AddComponent<backend::Supabase>();
            engine::SceneManager::DontDestroyOnLoad(root);
            engine::GameObject::Create("Matchmaker")->AddComponent<Matchmaker>();
            // Runs last, so the client's part can look up the objects created above. The test
            // matters because calling an empty `std::function` throws.
            if (clientPart) clientPart(scene);
        });
}

ProcessRole RunStartUpStep() {
    if (auto* engine = engine::Engine::Current()) engine->SetTargetFrameRate(120);
    try {
        Environment::Init();
    } catch (const std::exception& error) {
        Log::Error(std::string("[Server] Start-up stopped: ") + error.what());
        return ProcessRole::Failed;
    }
    // Comes right after the environment is loaded, so the chosen level already governs the lines
    // logged by the steps below.
    ApplyLogLevel();
    backend::Supabase* root = backend::Supabase::Instance();
    // Done before the role is known: a client gets the deployment's URLs as well.
    if (root != nullptr) ApplyDeploymentSettings(*root);
    auto key = BackendKey();
    if (!key) return ProcessRole::Client;
    // The token has to be in place before `InitServer`, which ends by sending the first rooms to
    // the room store.
    if (root != nullptr) root->Auth().SetAccessToken(*key);
    InitServer();
    // `InitServer` returns nothing, so this value names the role the key chose and does not tell
    // whether the server is listening.
    return ProcessRole::DedicatedServer;
}

std::optional<std::string> BackendKey() {
    // The names are tried in this order and the first one present decides. An empty "key"
    // therefore makes the process a client even when "SUPABASE_KEY" has a value.
    return Environment::GetFirst({"key", "SUPABASE_SERVICE_ROLE_KEY", "SUPABASE_KEY"});
}

void ApplyDeploymentSettings(backend::Supabase& root) {
    // `Get` also returns empty values, so a name that is present but empty replaces the authored
    // text with an empty one.
    if (auto url = Environment::Get("SUPABASE_URL")) root.supabaseUrl = *url;
    if (auto key = Environment::Get("SUPABASE_ANON_KEY")) root.supabaseAnonKey = *key;
    if (auto url = Environment::Get("LOCAL_FUNCTIONS_URL")) root.localFunctionsUrl = *url;
    if (auto local = Environment::Get("USE_LOCAL_FUNCTIONS")) {
        // Text other than true or false leaves the flag as it was.
        if (auto parsed = ParseBool(*local)) root.useLocalFunctions = *parsed;
    }
    if (auto names = Environment::Get("RANDOM_USER_URL"))
        match::PlayerAPI::randomUserServiceUrl = *names;
}

void ApplyLogLevel() {
    // `GetFirst` is used for a single name because it treats an empty value as absent, which
    // avoids the warning below.
    auto text = Environment::GetFirst({"LOG_LEVEL"});
    if (!text) return;
    if (auto level = Log::ParseLevel(*text)) {
        Log::SetLevel(*level);
    } else {
        Log::Warning("Unknown LOG_LEVEL \"" + *text +
                     "\" (info, warning or error); logging every line");
    }
}

std::optional<std::string> FirstIPv4OfHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer starts zeroed and its last byte is withheld from the call, so the name stays
    // terminated even if it is cut short.
    if (::gethostname(name, sizeof(name) - 1) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return std::nullopt;
    // Frees the whole list on each way out of the function, including the return inside the loop.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) return text;
    }
    return std::nullopt;
}

void RaiseDescriptorLimit(size_t connections) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // Beyond the clients: the listener, the backend's HTTP sockets, the log and the libraries'.
    const rlim_t wanted = static_cast<rlim_t>(connections) + 64;
    // A limit that is already high enough is left alone; this function never lowers it. For 1,000
    // connections the wanted value is 1,064.
    if (limit.rlim_cur >= wanted) return;
    // Infinity is a marker rather than a count, so it is handled apart. With a hard limit of 512
    // and 1,064 wanted, the soft limit becomes 512.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    // Reading the limit back covers both a low hard limit and a refused `setrlimit`, whose own
    // result is not looked at.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
        Log::Warning("[Server] Only " + std::to_string(limit.rlim_cur) +
                     " file descriptors are allowed; fewer than " + std::to_string(connections) +
                     " clients can connect");
    }
}

void ApplyConnectionLimits(ZoovantaNetworkManager& manager) {
    auto most = Environment::GetFirst({"MAX_UNAUTHENTICATED_PER_ADDRESS"});
    if (!most) return;
    size_t value = 0;
    auto read = std::from_chars(most->data(), most->data() + most->size(), value);
    // The number has to fill the whole text: "12x" stops at the x, and "-1" does not parse as an
    // unsigned value. Both keep the current setting, as does a number too large for `size_t`.
    if (read.ec == std::errc() && read.ptr == most->data() + most->size()) {
        manager.serverSettings.maxUnauthenticatedPerAddress = value;
        return;
    }
    Log::Warning("[Server] MAX_UNAUTHENTICATED_PER_ADDRESS \"" + *most +
                 "\" is not a number; keeping " +
                 std::to_string(manager.serverSettings.maxUnauthenticatedPerAddress));
}

void InitServer() {
    auto* manager = engine::FindObjectOfType<ZoovantaNetworkManager>();
    if (manager == nullptr) {
        Log::Error("[Server] No ZoovantaNetworkManager found; the server does not start.");
        return;
    }
    // The bind address, the connection limits and the port must all be set before `StartServer`
    // below.
    if (auto bind = Environment::GetFirst({"BIND_ADDRESS"})) manager->transport.bindAddress = *bind;
    ApplyConnectionLimits(*manager);
    std::optional<std::string> address =
        Environment::GetFirst({"ip-address", "IP_ADDRESS", "TUNNEL_HOSTNAME"});
    std::optional<std::string> port = Environment::GetFirst({"internal_port", "INTERNAL_PORT"});
    // Address and port count only as a pair. If either is absent, the host's own IPv4 address is
    // advertised and the transport keeps its port.
    if (!address || !port) {
        address = FirstIPv4OfHostName();
    } else if (manager->transport.kind == net::TransportSettings::Kind::WebSocket) {
        // An unreadable port also leaves the transport's port in place.
        if (auto value = ParsePort(*port)) manager->transport.port = *value;
    }
    if (!address || address->empty()) {
        Log::Error("No IP Address found!!");
        return;
    }
    RaiseDescriptorLimit(manager->serverSettings.maxConnections);
    if (manager->StartServer()) {
        Log::Info("[Server] Listening on port " + std::to_string(manager->server().port()) +
                  "; rooms are advertised as " + Matchmaker::FormatIpWithPort(*address));
    }
    // Follows `StartServer` because the addresses in the room rows may take their port from the
    // running server.
    Matchmaker::Instance().CreateMatchBatch(ZoovantaNetworkManager::kGameScene, *address,
                                            Matchmaker::kBatchSize);
}

}  // namespace zoo::hosting
