#include "match/player_api.h"

#include <algorithm>

#include <stdexcept>

#include "backend/supabase.h"
#include "backend/supabase_database.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/game_manager.h"
#include "match/match_hooks.h"
#include "match/networked_emote.h"
#include "match/player_controller.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_match.h"
#include "net/network_server.h"
#include "platform/http_await.h"
#include "platform/http_client.h"

namespace zoo::match {

namespace {
constexpr const char* kUpdateAnimals = "PlayerAPI.RpcUpdateAnimals";

bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < PlayerAPI::kSlotCount;
}

void CopyRoom(const engine::GameObject& from, engine::GameObject& to) {
    auto* mine = from.GetComponent<net::NetworkMatch>();
    auto* theirs = to.GetComponent<net::NetworkMatch>();
    if (mine != nullptr && theirs != nullptr) theirs->matchId = mine->matchId;
}
}  // namespace

PlayerAPI::PlayerAPI() = default;
PlayerAPI::~PlayerAPI() = default;

SceneIndex<PlayerAPI, const engine::Scene*>& PlayerAPI::Registry() {
    static SceneIndex<PlayerAPI, const engine::Scene*> registry;
    return registry;
}

const std::vector<PlayerAPI*>& PlayerAPI::Instances() {
    return Registry().All();
}

const std::vector<PlayerAPI*>& PlayerAPI::InstancesInScene(const engine::Scene* scene) {
    return Registry().InScene(scene);
}

PlayerAPI* PlayerAPI::FirstInScene(const engine::Scene* scene, int32_t team) {
    for (PlayerAPI* api : Registry().InScene(scene))
        if (api->team == team) return api;
    return nullptr;
}

PlayerAPI* PlayerAPI::FindInScene(const engine::Scene* scene, const std::string& uuid) {
    for (PlayerAPI* api : Registry().InScene(scene))
        if (api->playerUuid.get() == uuid) return api;
    return nullptr;
}

PlayerAPI* PlayerAPI::FindByUuid(const std::string& uuid) {
    for (PlayerAPI* api : Registry().All())
        if (api->playerUuid.get() == uuid) return api;
    return nullptr;
}

engine::Event<PlayerAPI*>& PlayerAPI::OnAnimalsUpdated() {
    static engine::Event<PlayerAPI*> event;
    return event;
}
engine::Event<PlayerAPI*, int32_t>& PlayerAPI::OnLivesUpdated() {
    static engine::Event<PlayerAPI*, int32_t> event;
    return event;
}
engine::Event<PlayerAPI*>& PlayerAPI::OnProfileFetched() {
    static engine::Event<PlayerAPI*> event;
    return event;
}

void PlayerAPI::RegisterNetworkCalls() {
    RegisterTargetRpc<&PlayerAPI::RpcUpdateAnimals>(kUpdateAnimals);
}

void PlayerAPI::Awake() {}

void PlayerAPI::OnEnable() {
    Registry().Add(this, gameObject().scene());
    enabledInRegistry_ = true;
}

void PlayerAPI::OnDisable() {
    if (enabledInRegistry_) Registry().Remove(this);
    enabledInRegistry_ = false;
}

bool PlayerAPI::IsServerSide() const {
    return isServer() && engine::NetRoles::IsServerActive();
}

void PlayerAPI::OnStartServer() {
    for (auto& slot : animals)
        if (slot && slot->id == 0) slot.reset();
    engine::Scene* scene = gameObject().scene();
    // The object may have been moved since it was enabled; keep the per-scene view right.
    if (enabledInRegistry_) Registry().Move(this, scene);
    if (BattleField* bf = BattleField::GetForScene(scene)) {
        sceneBattleField = bf;
        engine::Ref<PlayerAPI> self(this);
        occupancyToken_ = bf->OnOccupancyChanged.Subscribe([self] {
            if (PlayerAPI* api = self.get()) api->OnOccupancyChanged();
        });
    }
    gameManager = GameManager::GetInstance(scene);
    SyncAnimalsToOwner(nullptr);
}

void PlayerAPI::OnStopServer() {
    if (BattleField* bf = sceneBattleField.get())
        bf->OnOccupancyChanged.Unsubscribe(occupancyToken_);
}

void PlayerAPI::OnOccupancyChanged() {
    SyncAnimalsToOwner(nullptr);
}

void PlayerAPI::OnLivesChanged(const int32_t&, const int32_t& newVal) {
    OnLivesUpdated().Invoke(this, newVal);
}
void PlayerAPI::OnUsernameChanged(const std::string&, const std::string&) {
    OnProfileFetched().Invoke(this);
}
void PlayerAPI::OnProfilePicIdChanged(const int32_t&, const int32_t&) {
    OnProfileFetched().Invoke(this);
}

PlayerAPI::GameProfileData PlayerAPI::GameProfileData::FromJson(const platform::Json& json) {
    GameProfileData data;
    if (!json.is_object()) return data;
    if (auto it = json.find("username"); it != json.end() && it->is_string())
        data.username = it->get<std::string>();
    if (auto it = json.find("pfp"); it != json.end() && it->is_number_integer())
        data.pfp = it->get<int32_t>();
    return data;
}

std::string PlayerAPI::GetGenericBotUsername() {
    return "Player" + std::to_string(engine::Random::RangeInt(1000, 9999));
}

void PlayerAPI::FetchProfileAsync() {
    FetchProfile().Forget("[PlayerAPI] FetchProfileAsync");
}

engine::Task<void> PlayerAPI::FetchProfile() {
    const std::string uuid = playerUuid.get();
    if (uuid.empty()) co_return;
    if (uuid.rfind("bot_", 0) == 0) {
        if (apiUsernames.empty() && !isFetchingNames) {
            isFetchingNames = true;
            FetchUsernamesFromAPI().Forget("[PlayerAPI] FetchUsernamesFromAPI");
        }
        username = apiUsernames.empty()
                       ? GetGenericBotUsername()
                       : apiUsernames[engine::Random::Index(static_cast<int>(apiUsernames.size()))];
        profilePicId = engine::Random::RangeInt(1, 11);
        engine::Log::Info("[PlayerAPI] Bot detected: Assigned generic profile: username={}, pfp={}",
                          username.get(), profilePicId.get());
        OnProfileFetched().Invoke(this);
        co_return;
    }
    if (MatchHooks::IsLocalTestMode()) {
        username = "Local Player " + std::to_string(team.get() + 1);
        profilePicId = 0;
        engine::Log::Info(
            "[PlayerAPI] Local Test Mode: Assigned dummy profile: username={}, pfp={}",
            username.get(), profilePicId.get());
        OnProfileFetched().Invoke(this);
        co_return;
    }
    // The room may unload while the read is under way.
    engine::Ref<PlayerAPI> self(this);
    try {
        backend::Supabase* root = backend::Supabase::Instance();
        if (root == nullptr) throw std::runtime_error("No Supabase instance available");
        auto reading = root->From("profiles").Eq("id", uuid).Single().Execute<GameProfileData>();
        std::optional<GameProfileData> row = co_await reading;
        PlayerAPI* api = self.get();
        if (!row || api == nullptr) co_return;
        api->username = row->username;
        api->profilePicId = row->pfp;
        engine::Log::Info("[PlayerAPI] Fetched profile for {}: username={}, pfp={}", uuid,
                          row->username, row->pfp);
        OnProfileFetched().Invoke(api);
    } catch (const std::exception& ex) {
        engine::Log::Error("[PlayerAPI] Failed to fetch profile for " + uuid + ": " + ex.what());
    }
}

engine::Task<void> PlayerAPI::FetchUsernamesFromAPI() {
    if (randomUserServiceUrl.empty()) {
        isFetchingNames = false;
        co_return;
    }
    try {
        platform::HttpRequest request(platform::HttpMethod::Get,
                                      randomUserServiceUrl + "/api/?results=50&inc=login");
        std::shared_ptr<platform::HttpOperation> op = platform::HttpClient::Shared().Send(request);
        co_await platform::AwaitHttp(op);
        if (!op->Succeeded())
            throw std::runtime_error(op->Error().empty() ? "request failed" : op->Error());
        const std::optional<platform::Json> reply = platform::ParseJson(op->Text());
        if (!reply) throw std::runtime_error("the reply is not valid JSON");
        auto results = reply->is_object() ? reply->find("results") : reply->end();
        if (reply->is_object() && results != reply->end() && results->is_array()) {
            std::vector<std::string> names;
            for (const auto& user : *results) {
                if (!user.is_object()) continue;
                auto login = user.find("login");
                if (login == user.end() || !login->is_object()) continue;
                auto name = login->find("username");
                if (name == login->end() || !name->is_string()) continue;
                std::string text = name->get<std::string>();
                if (!text.empty()) names.push_back(std::move(text));
            }
            if (!names.empty()) apiUsernames = std::move(names);
        }
    } catch (const std::exception& ex) {
        engine::Log::Error(std::string("[PlayerAPI] Error fetching usernames: ") + ex.what());
    }
    isFetchingNames = false;
}

net::NetworkConnectionToClient* PlayerAPI::FindConnectionFor(const std::string& uuid) {
    net::NetworkServer* server = net::NetworkServer::active();
    if (server == nullptr) return nullptr;
    for (const auto& [id, conn] : server->connections()) {
        if (conn->identity == nullptr) continue;
        auto* controller = conn->identity->gameObject().GetComponent<PlayerController>();
        if (controller != nullptr && controller->playerUuid.get() == uuid) return conn.get();
    }
    return nullptr;
}

void PlayerAPI::SyncAnimalsToOwner(net::NetworkConnectionToClient* conn) {
    if (!engine::ServerOnlyGuard::Check(
            "void PlayerAPI::SyncAnimalsToOwner(NetworkConnectionToClient)"))
        return;
    if (conn == nullptr) conn = connectionToClient();
    if (conn == nullptr) {
        if (playerUuid.get().empty()) return;
        conn = FindConnectionFor(playerUuid);
        if (conn == nullptr) return;
    }
    if (!isServer()) return;
    std::vector<engine::Vec2Int> cells;
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene()))
        cells = bf->GetOccupiedCells();
    SendTargetRpc(conn, kUpdateAnimals, animals, cells);
}

void PlayerAPI::RpcUpdateAnimals(
    const std::optional<std::vector<std::optional<Animal>>>& updatedAnimals,
    const std::optional<std::vector<engine::Vec2Int>>& blockedGrids) {
    if (!updatedAnimals) return;
    animals = *updatedAnimals;
    if (blockedGrids) {
        if (BattleField* bf = BattleField::GetForScene(gameObject().scene()))
            bf->SyncOccupiedCells(*blockedGrids);
    }
    OnAnimalsUpdated().Invoke(this);
}

void PlayerAPI::Update() {
    if (!IsServerSide()) return;
    FreeAnimalTimer();
}

void PlayerAPI::FreeAnimalTimer() {
    GameManager* gm = gameManager.get();
    if (gm != nullptr && !gm->matchActive) return;
    if (nextAnimalId == 0 && !starterAnimals.empty())
        nextAnimalId =
            starterAnimals[engine::Random::Index(static_cast<int>(starterAnimals.size()))];
    const bool anyEmpty =
        std::any_of(animals.begin(), animals.end(), [](const auto& a) { return IsEmptySlot(a); });
    const float dt = engine::Time::deltaTime();
    if (!anyEmpty) {
        // A full inventory holds the timer at the end, so the next animal comes the moment a slot
        // frees.
        free_animal_cooldown = std::min(free_animal_cooldown + dt, kFreeAnimalInterval);
    } else {
        free_animal_cooldown += dt;
        if (free_animal_cooldown >= kFreeAnimalInterval) {
            free_animal_cooldown = 0.0f;
            std::vector<int32_t> empty;
            for (int32_t i = 0; i < kSlotCount; ++i)
                if (IsEmptySlot(animals[i])) empty.push_back(i);
            const int32_t slot = empty[engine::Random::Index(static_cast<int>(empty.size()))];
            const int32_t given = nextAnimalId;
            animals[slot] = Animal(given, 0);
            if (gm != nullptr) gm->RecordReceive(team, given, slot);
            secondLastReceivedAnimalId = lastReceivedAnimalId;
            lastReceivedAnimalId = given;
            ChooseNextAnimal(given);
            SyncAnimalsToOwner(nullptr);
        }
    }
    nextAnimalTimeLeft = std::max(0.0f, kFreeAnimalInterval - free_animal_cooldown);
}

void PlayerAPI::ChooseNextAnimal(int32_t justGiven) {
    if (starterAnimals.size() == 2) {
        const bool twoSame = lastReceivedAnimalId != 0 && secondLastReceivedAnimalId != 0 &&
                             lastReceivedAnimalId == secondLastReceivedAnimalId;
        const float p = twoSame ? 0.35f : 0.5f;
        const bool firstIsRepeat = justGiven == starterAnimals[0];
        const int32_t repeat = firstIsRepeat ? starterAnimals[0] : starterAnimals[1];
        const int32_t other = firstIsRepeat ? starterAnimals[1] : starterAnimals[0];
        nextAnimalId = engine::Random::Value() < p ? repeat : other;
    } else if (!starterAnimals.empty()) {
        nextAnimalId =
            starterAnimals[engine::Random::Index(static_cast<int>(starterAnimals.size()))];
    }
}

void PlayerAPI::Merge(int32_t slot1, int32_t slot2) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::Merge(int, int)")) return;
    if (!ValidSlot(slot1) || !ValidSlot(slot2) || slot1 == slot2 || IsEmptySlot(animals[slot1]))
        return;
    if (!IsEmptySlot(animals[slot2])) {
        std::optional<Animal> result = animals[slot1]->Merge(animals[slot2]);
        if (!result) return;
        if (GameManager* gm = gameManager.get()) gm->RecordMerge(team, slot1, slot2);
        animals[slot1].reset();
        animals[slot2] = result;
    } else {
        animals[slot2] = animals[slot1];
        animals[slot1].reset();
    }
    SyncAnimalsToOwner(nullptr);
}

void PlayerAPI::DeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::DeployAnimal(int, Vector2Int)")) return;
    if (!ValidSlot(slotIndex) || IsEmptySlot(animals[slotIndex])) return;
    const Animal animal = *animals[slotIndex];
    const AnimalData* def = animal.Definition();
    if (def == nullptr) return;
    engine::Scene* scene = gameObject().scene();
    BattleField* bf = BattleField::GetForScene(scene);
    if (bf == nullptr || !bf->IsPlayerTerritory(gridPos, team) || bf->IsOccupied(gridPos)) return;
    std::string prefab;
    if (!def->worldPrefab.empty() && engine::Templates::Has(def->worldPrefab)) {
        prefab = def->worldPrefab;
    } else if (!defaultEntityPrefab.empty() && engine::Templates::Has(defaultEntityPrefab)) {
        prefab = defaultEntityPrefab;
    } else {
        engine::Log::Error("[PlayerAPI] No entity prefab for animal {} and no default set!",
                           animal.id);
        return;
    }
    engine::GameObject* unitObject =
        engine::Instantiate(prefab, bf->GetWorldPosition(gridPos), 0.0f, scene);
    if (unitObject == nullptr) return;
    CopyRoom(gameObject(), *unitObject);
    if (net::NetworkServer* server = net::NetworkServer::active())
        server->Spawn(*unitObject, connectionToClient());
    // Set up after the spawn: clients get the template's values first, then the set-up as changes.
    if (AnimalEntity* unit = unitObject->GetComponent<AnimalEntity>())
        unit->Setup(animal.id, animal.TotalPower(), def->speed, team);
    if (GameManager* gm = gameManager.get()) gm->RecordDeploy(team, slotIndex, gridPos);
    animals[slotIndex].reset();
    SyncAnimalsToOwner(nullptr);
}

void PlayerAPI::UseShovel(engine::Vec2Int gridPos) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::UseShovel(Vector2Int)")) return;
    engine::Scene* scene = gameObject().scene();
    BattleField* bf = BattleField::GetForScene(scene);
    if (bf == nullptr || !bf->IsPlayerTerritory(gridPos, team)) return;
    const engine::Vec2 target = bf->GetWorldPosition(gridPos).xy();
    AnimalEntity* found = nullptr;
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        for (AnimalEntity* unit : root->GetComponentsInChildren<AnimalEntity>(true)) {
            if (unit->isDead || unit->speed.get() != 0.0f || unit->team != team) continue;
            if (engine::Vec2::Distance(unit->transform().position().xy(), target) < 0.1f) {
                found = unit;
                break;
            }
        }
        if (found != nullptr) break;
    }
    if (found == nullptr) return;
    if (GameManager* gm = gameManager.get()) gm->RecordShovel(team, gridPos);
    found->OnDeath();
}

void PlayerAPI::Emote(const std::string& emote) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::Emote(string)")) return;
    if (GameManager* gm = gameManager.get()) gm->RecordEmote(team, emote);
    if (networkedEmote.empty()) return;
    engine::GameObject* carrier =
        engine::Instantiate(networkedEmote, engine::Vec3{}, 0.0f, gameObject().scene());
    if (carrier == nullptr) return;
    if (auto* ne = carrier->GetComponent<NetworkedEmote>()) {
        ne->team = team.get();
        ne->emote = std::optional<std::string>(emote);
    }
    CopyRoom(gameObject(), *carrier);
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(*carrier);
}

}  // namespace zoo::match
