#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/object.h"
#include "engine/task.h"
#include "engine/vec.h"
#include "match/animal.h"
#include "match/bar_fill.h"
#include "match/scene_index.h"
#include "net/network_behaviour.h"
#include "platform/json_util.h"

namespace zoo::engine {
class Scene;
}
namespace zoo::net {
class NetworkConnectionToClient;
}

namespace zoo::match {

class BattleField;
class GameManager;

/// One player's state in one match room: identity, lives, the free-animal preview and timer,
/// and the eight inventory slots. Spawned by the room's rules without an owner; it outlives its
/// player's connection. The inventory reaches only the owner, through `RpcUpdateAnimals`.
class PlayerAPI : public net::NetworkBehaviour {
  public:
    static constexpr int kSlotCount = 8;
    static constexpr float kFreeAnimalInterval = 1.8f;
    /// Longest emote text carried; a longer one is dropped.
    static constexpr size_t kMaxEmoteBytes = 64;
    /// Emotes a player may send per second; more are dropped.
    static constexpr size_t kEmotesPerSecond = 2;

    /// The part of a `profiles` row the match shows.
    struct GameProfileData {
        std::string username;
        int32_t pfp = 0;
        static GameProfileData FromJson(const platform::Json& json);
    };

    /// Base address of the random-user service that names bots (no trailing "/"); a setting of
    /// the hosting layer. Empty: no fetch, bots keep the generic names.
    static inline std::string randomUserServiceUrl;

    PlayerAPI();
    ~PlayerAPI() override;

    SyncVar<std::string> playerUuid{this, "playerUuid", std::string()};
    SyncVar<int32_t> team{this, "team", 0};
    SyncVar<int32_t> lives{this, "lives", 100, &PlayerAPI::OnLivesChanged};
    SyncVar<int32_t> nextAnimalId{this, "nextAnimalId", 0};
    SyncVar<std::string> username{this, "username", std::string("Player"),
                                  &PlayerAPI::OnUsernameChanged};
    SyncVar<int32_t> profilePicId{this, "profilePicId", 0, &PlayerAPI::OnProfilePicIdChanged};

    // Authored on the template.
    /// Catalog ids of the free-animal pool.
    std::vector<int32_t> starterAnimals;
    std::string defaultEntityPrefab;
    std::string networkedEmote;

    /// Seconds until the next free animal: on the server the timer's, on a client the countdown
    /// it runs from the server's last start or stop (`OnNextAnimalTimer`).
    float nextAnimalTimeLeft() const;

    /// The inventory: always `kSlotCount` slots, an absent record (or id 0) is an empty slot.
    /// Authoritative on the server; on the owner's client the copy last received.
    const std::vector<std::optional<Animal>>& animals() const { return inventory_; }
    /// Server: puts a record into a slot (absent empties it) and sends the owner its inventory,
    /// as a free animal arrives.
    void GiveAnimal(int32_t slot, std::optional<Animal> animal);

    /// Every enabled `PlayerAPI` of the process, in enable order.
    static const std::vector<PlayerAPI*>& Instances();
    /// The enabled `PlayerAPI`s of one scene, in the same relative order as `Instances`.
    static const std::vector<PlayerAPI*>& InstancesInScene(const engine::Scene* scene);
    /// First of the scene with that team / with that user id, or null.
    static PlayerAPI* FirstInScene(const engine::Scene* scene, int32_t team);
    static PlayerAPI* FindInScene(const engine::Scene* scene, const std::string& uuid);
    /// Changes whenever a `PlayerAPI` is enabled, disabled or moved to another scene: what a
    /// lookup found stays valid until then.
    static uint64_t RegistryVersion();
    /// First of the process with that user id (not filtered by room), or null.
    static PlayerAPI* FindByUuid(const std::string& uuid);

    static engine::Event<PlayerAPI*>& OnAnimalsUpdated();
    static engine::Event<PlayerAPI*, int32_t>& OnLivesUpdated();
    static engine::Event<PlayerAPI*>& OnProfileFetched();

    // Player operations (server only).
    void Merge(int32_t slot1, int32_t slot2);
    void DeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos);
    void UseShovel(engine::Vec2Int gridPos);
    /// Shows an emote to the room: at most `kEmotesPerSecond`, texts of at most `kMaxEmoteBytes`.
    void Emote(const std::string& emote);

    /// Sends the owner its inventory and the room's occupied cells.
    void SyncAnimalsToOwner(net::NetworkConnectionToClient* conn);
    /// Starts the profile fetch (detached; nobody waits for it).
    void FetchProfileAsync();
    /// Fills the generated-name cache from the random-user service (detached).
    static engine::Task<void> FetchUsernamesFromAPI();
    /// Generated names fetched so far, shared by every room of the process.
    static const std::vector<std::string>& GeneratedNames() { return apiUsernames; }
    static bool IsFetchingNames() { return isFetchingNames; }
    /// Forgets the generated names, so the next bot fetches them again.
    static void ResetNameCache();
    /// "Player" followed by a number from 1000 to 9998.
    static std::string GetGenericBotUsername();
    /// The server connection of this user in the room of `scene`: the newest one whose player
    /// object lies in that scene and carries a controller with this user id, or null.
    static net::NetworkConnectionToClient* FindConnectionFor(const std::string& uuid,
                                                             const engine::Scene* scene);

    void OnOccupancyChanged();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnStartServer() override;
    void OnStopServer() override;

    void OnObserverAdded(net::NetworkConnectionToClient& conn) override;
    /// Client handler of the countdown's start or stop: the time left then and its rate (-1
    /// while it runs, 0 while it holds).
    void OnNextAnimalTimer(float timeLeft, float rate);
    /// Client handler of `RpcUpdateAnimals`.
    void RpcUpdateAnimals(const std::optional<std::vector<std::optional<Animal>>>& updatedAnimals,
                          const std::optional<std::vector<engine::Vec2Int>>& blockedGrids);
    static void RegisterNetworkCalls();

  private:
    void OnLivesChanged(const int32_t& oldVal, const int32_t& newVal);
    void OnUsernameChanged(const std::string& oldVal, const std::string& newVal);
    void OnProfilePicIdChanged(const int32_t& oldVal, const int32_t& newVal);
    engine::Task<void> FetchProfile();
    void FreeAnimalTimer();
    void ReportNextAnimalTimer(double timeLeft, double dt);
    void ChooseNextAnimal(int32_t justGiven);
    bool IsServerSide() const;
    static SceneIndex<PlayerAPI, const engine::Scene*>& Registry();

    /// Generated names fetched so far, shared by every room of the process.
    static inline std::vector<std::string> apiUsernames;
    static inline bool isFetchingNames = false;

    engine::Ref<GameManager> gameManager;
    engine::Ref<BattleField> sceneBattleField;
    std::vector<std::optional<Animal>> inventory_ = std::vector<std::optional<Animal>>(kSlotCount);
    double free_animal_cooldown = 0.0;
    /// Whether a slot is empty, as of the last change of the inventory (all end in
    /// `SyncAnimalsToOwner`).
    bool hasEmptySlot_ = true;
    /// The countdown as the server runs it, as it told the clients, and (client) as shown.
    float nextAnimalTimeLeft_ = 0.0f;
    BarFillSender timerSent_;
    BarFillRunner timerShown_;
    int32_t lastReceivedAnimalId = 0;
    int32_t secondLastReceivedAnimalId = 0;
    engine::EventToken occupancyToken_ = 0;
    bool enabledInRegistry_ = false;
    /// Game times of the emotes accepted within the last second, oldest first.
    std::deque<double> recentEmotes_;
    bool emoteDropLogged_ = false;
};

}  // namespace zoo::match
