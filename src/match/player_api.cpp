/*
 * Runs one player's free-animal timer and inventory on the server and mirrors both to clients. On
 * the server, Update drives FreeAnimalTimer, which may fill an empty slot and then calls
 * SyncAnimalsToOwner; that refreshes the empty-slot flag the timer reads next frame and sends the
 * owner the whole inventory with the room's occupied cells. The countdown travels separately, as a
 * time and a rate that clients advance themselves. Lookups share one process-wide registry, which
 * enabling, disabling and server start keep in step with the scenes.
 */
#include "match/player_api.h"
#include "match/match_timer.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/net_roles.h"
#include "engine/random.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "match/animal_read_write_functions.h"
#include "match/battle_field.h"
#include "match/game_manager.h"
#include "match/player_controller.h"
#include "net/network_connection.h"
#include "net/network_identity.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {
constexpr const char* kUpdateAnimals = "PlayerAPI.RpcUpdateAnimals";
constexpr const char* kNextAnimalTimer = "PlayerAPI.OnNextAnimalTimer";

}  // namespace

PlayerAPI::PlayerAPI() = default;
PlayerAPI::~PlayerAPI() = default;

SceneIndex<PlayerAPI, const engine::Scene*>& PlayerAPI::Registry() {
    // A function-local static is built on the first call, so the registry is ready whichever
    // source file's statics are initialized first.
    static SceneIndex<PlayerAPI, const engine::Scene*> registry;
    return registry;
}

const std::vector<PlayerAPI*>& PlayerAPI::Instances() {
    return Registry().All();
}

const std::vector<PlayerAPI*>& PlayerAPI::InstancesInScene(const engine::Scene* scene) {
    return Registry().InScene(scene);
}

namespace {
PlayerAPI* FirstOfTeam(const std::vector<PlayerAPI*>& players, int32_t team) {
    for (PlayerAPI* api : players)
        if (api->team == team) return api;
    return nullptr;
}
}  // namespace

PlayerAPI* PlayerAPI::FirstInScene(const engine::Scene* scene, int32_t team) {
    return FirstOfTeam(Registry().InScene(scene), team);
}

uint64_t PlayerAPI::RegistryVersion() {
    return Registry().version();
}

// An empty uuid is matched like any other, so it finds the first object whose user id is not set
// yet.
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

// The three events are shared by the whole process: a listener hears the players of every room and
// must use the pointer passed to tell them apart.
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
    RegisterClientRpc<&PlayerAPI::OnNextAnimalTimer>(kNextAnimalTimer, kNewestOnly);
}

float PlayerAPI::nextAnimalTimeLeft() const {
    return IsServerSide() ? nextAnimalTimeLeft_ : timerShown_.fill();
}

void PlayerAPI::OnObserverAdded(net::NetworkConnectionToClient& conn) {
    // The countdown is sent only on a start or a stop, so an observer that joins between two of
    // them has to be given the state here; otherwise it would show nothing right until the next
    // one.
    if (timerSent_.told())
        SendTargetRpc(&conn, kNextAnimalTimer, timerSent_.fill(), timerSent_.rate());
}

void PlayerAPI::OnNextAnimalTimer(float timeLeft, float rate) {
    timerShown_.Set(timeLeft, rate);
}

void PlayerAPI::Awake() {}

void PlayerAPI::OnEnable() {
    Registry().Add(this, gameObject().scene());
    enabledInRegistry_ = true;
}

void PlayerAPI::OnDisable() {
    // The flag ties the removal to an earlier Add, so a disable without a matching enable leaves
    // the registry alone. OnStartServer checks it too before it moves the entry.
    if (enabledInRegistry_) Registry().Remove(this);
    enabledInRegistry_ = false;
}

bool PlayerAPI::IsServerSide() const {
    return isServer() && engine::NetRoles::IsServerActive();
}

void PlayerAPI::OnStartServer() {
    // Id 0 also means an empty slot; dropping such records gives emptiness a single form before
    // the inventory is first sent.
    for (auto& slot : inventory_)
        if (slot && slot->id == 0) slot.reset();
    engine::Scene* scene = gameObject().scene();
    // The object may have been moved since it was enabled; keep the per-scene view right.
    if (enabledInRegistry_) Registry().Move(this, scene);
    if (BattleField* bf = BattleField::GetForScene(scene)) {
        sceneBattleField = bf;
        // The handler holds a Ref and checks it on each call instead of capturing a raw pointer,
        // so an occupancy change that arrives after this object is gone does nothing.
        engine::Ref<PlayerAPI> self(this);
        occupancyToken_ = bf->OnOccupancyChanged.Subscribe([self] {
            if (PlayerAPI* api = self.get()) api->OnOccupancyChanged();
        });
    }
    gameManager = GameManager::GetInstance(scene);
    // No inventory here: while the server spawns this object no connection observes it yet, so
    // the call would be dropped. The rules send it right after the spawn.
}

void PlayerAPI::OnStopServer() {
    // The token belongs to the battle field found at server start, so that one is used, not
    // whichever the object's scene holds now.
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

net::NetworkConnectionToClient* PlayerAPI::FindConnectionFor(const std::string& uuid,
                                                             const engine::Scene* scene) {
    net::NetworkServer* server = net::NetworkServer::active();
    if (server == nullptr) return nullptr;
    net::NetworkConnectionToClient* newest = nullptr;
    // Only the room's own players: a walk over every connection of the server, for each
    // inventory sent, made the cost of a room grow with the number of rooms.
    for (PlayerController* controller : PlayerController::InstancesInScene(scene)) {
        if (controller->playerUuid.get() != uuid) continue;
        net::NetworkIdentity* identity = controller->netIdentity();
        net::NetworkConnectionToClient* conn =
            identity != nullptr ? identity->connectionToClient() : nullptr;
        // A connection that now points at another player object is passed over, so a controller
        // left behind by its player does not count.
        if (conn == nullptr || conn->identity != identity) continue;
        // Still one of the server's connections; ids only grow, so the highest is the newest.
        auto live = server->connections().find(conn->connectionId);
        if (live == server->connections().end() || live->second.get() != conn) continue;
        // For a user with connections 4 and 9 in the room, 9 is returned whichever controller is
        // listed first.
        if (newest == nullptr || conn->connectionId > newest->connectionId) newest = conn;
    }
    return newest;
}

void PlayerAPI::SyncAnimalsToOwner(net::NetworkConnectionToClient* conn) {
    if (!engine::ServerOnlyGuard::Check(
            "void PlayerAPI::SyncAnimalsToOwner(NetworkConnectionToClient)"))
        return;
    // Every change of the inventory ends here: the timer reads this count, not the slots.
    hasEmptySlot_ = std::any_of(inventory_.begin(), inventory_.end(),
                                [](const auto& a) { return IsEmptySlot(a); });
    // The target is the argument, else the owning connection, else a search by user id, which is
    // what reaches the player when the object was spawned without an owner. With no user id or no
    // live connection nothing is sent, but the empty-slot flag is already up to date by then.
    if (conn == nullptr) conn = connectionToClient();
    if (conn == nullptr) {
        if (playerUuid.get().empty()) return;
        conn = FindConnectionFor(playerUuid, gameObject().scene());
        if (conn == nullptr) return;
    }
    if (!isServer()) return;
    std::vector<engine::Vec2Int> cells;
    if (BattleField* bf = BattleField::GetForScene(gameObject().scene()))
        cells = bf->GetOccupiedCells();
    SendTargetRpc(conn, kUpdateAnimals, inventory_, cells);
}

void PlayerAPI::RpcUpdateAnimals(
    const std::optional<std::vector<std::optional<Animal>>>& updatedAnimals,
    const std::optional<std::vector<engine::Vec2Int>>& blockedGrids) {
    // An absent inventory drops the whole message, blocked cells included, and the client keeps
    // its last copy.
    if (!updatedAnimals) return;
    inventory_ = *updatedAnimals;
    // The cells are applied before the event below, so listeners see the new inventory and the new
    // occupancy together.
    if (blockedGrids) {
        if (BattleField* bf = BattleField::GetForScene(gameObject().scene()))
            bf->SyncOccupiedCells(*blockedGrids);
    }
    OnAnimalsUpdated().Invoke(this);
}

void PlayerAPI::GiveAnimal(int32_t slot, std::optional<Animal> animal) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::GiveAnimal(int, Animal)")) return;
    // Valid slots are 0 to 7. The sync must follow the write, because the timer would otherwise go
    // on with an outdated empty-slot flag.
    if (slot < 0 || slot >= kSlotCount) return;
    inventory_[slot] = animal;
    SyncAnimalsToOwner(nullptr);
}

void PlayerAPI::Update() {
    if (!IsServerSide()) {
        timerShown_.Advance(engine::Time::deltaTime());
        return;
    }
    FreeAnimalTimer();
}

void PlayerAPI::FreeAnimalTimer() {
    GameManager* gm = gameManager.get();
    // Without a game manager the timer keeps running. While the match is inactive
    // free_animal_cooldown is left as it is: stopped at 1.2, it resumes with 0.6 seconds to go.
    if (gm != nullptr && !gm->GetIsMatchActive()) {
        // The clients' countdown stops where the timer stopped.
        if (timerSent_.Held(nextAnimalTimeLeft_))
            SendRpc(kNextAnimalTimer, timerSent_.fill(), timerSent_.rate());
        return;
    }
    // Id 0 means that no animal has been chosen yet, so this draws the first preview; later ones
    // come from ChooseNextAnimal.
    if (nextAnimalId == 0 && !starterAnimals.empty())
        nextAnimalId =
            starterAnimals[engine::Random::Index(static_cast<int>(starterAnimals.size()))];
    const double dt = engine::Time::deltaTime();
    if (!hasEmptySlot_) {
        // A full inventory holds the timer at the end, so the next animal comes the moment a slot
        // frees.
        free_animal_cooldown =
            std::min(free_animal_cooldown + dt, static_cast<double>(kFreeAnimalInterval));
    } else {
        free_animal_cooldown += dt;
        if (IntervalReached(free_animal_cooldown, kFreeAnimalInterval)) {
            // The overshoot is not carried over: 1.7 plus a frame of 0.2 gives 1.9, past the 1.8
            // interval, and the next wait is again a full 1.8.
            free_animal_cooldown = 0.0;
            std::vector<int32_t> empty;
            for (int32_t i = 0; i < kSlotCount; ++i)
                if (IsEmptySlot(inventory_[i])) empty.push_back(i);
            // The list has at least one entry as long as hasEmptySlot_ agrees with the slots,
            // which rests on each inventory change being followed by SyncAnimalsToOwner.
            const int32_t slot = empty[engine::Random::Index(static_cast<int>(empty.size()))];
            const int32_t given = nextAnimalId;
            inventory_[slot] = Animal(given, 0);
            if (gm != nullptr) gm->RecordReceive(team, given, slot);
            // The history must shift before ChooseNextAnimal runs, since that compares the last
            // two ids.
            secondLastReceivedAnimalId = lastReceivedAnimalId;
            lastReceivedAnimalId = given;
            ChooseNextAnimal(given);
            SyncAnimalsToOwner(nullptr);
        }
    }
    ReportNextAnimalTimer(std::max(0.0, kFreeAnimalInterval - free_animal_cooldown), dt);
}

void PlayerAPI::ReportNextAnimalTimer(double timeLeft, double dt) {
    nextAnimalTimeLeft_ = static_cast<float>(timeLeft);
    // A start or a restart, not every frame: the clients run the countdown themselves.
    if (timerSent_.Changed(timeLeft, timeLeft > 0.0 ? -1.0 : 0.0, dt))
        SendRpc(kNextAnimalTimer, timerSent_.fill(), timerSent_.rate());
}

void PlayerAPI::ChooseNextAnimal(int32_t justGiven) {
    if (starterAnimals.size() == 2) {
        const bool twoSame = lastReceivedAnimalId != 0 && secondLastReceivedAnimalId != 0 &&
                             lastReceivedAnimalId == secondLastReceivedAnimalId;
        // This is the chance of giving the same animal again. With a pool of 3 and 7, two 7s in a
        // row make another 7 come with 0.35 and a 3 with 0.65; otherwise both are equally likely.
        const float p = twoSame ? 0.35f : 0.5f;
        const bool firstIsRepeat = justGiven == starterAnimals[0];
        const int32_t repeat = firstIsRepeat ? starterAnimals[0] : starterAnimals[1];
        const int32_t other = firstIsRepeat ? starterAnimals[1] : starterAnimals[0];
        nextAnimalId = engine::Random::Value() < p ? repeat : other;
    } else if (!starterAnimals.empty()) {
        // Pools of other sizes are drawn evenly, repeats included. An empty pool leaves
        // nextAnimalId unchanged.
        nextAnimalId =
            starterAnimals[engine::Random::Index(static_cast<int>(starterAnimals.size()))];
    }
}

}  // namespace zoo::match
