/*
 * Carries out the player's moves on the server: merging or moving animals between slots, placing
 * one on the field, shovelling one away and showing an emote. An operation first passes the
 * server-only guard, then tests its arguments, and returns without touching the game when a test
 * fails. Accepted moves are reported to the `GameManager` if there is one. Changes to the
 * inventory end in `SyncAnimalsToOwner`, while placed animals and emotes reach clients as spawned
 * network objects.
 */
#include "match/player_api.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/net_roles.h"
#include "engine/scene.h"
#include "engine/templates.h"
#include "engine/time.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/game_manager.h"
#include "match/match_timer.h"
#include "match/networked_emote.h"
#include "net/network_match.h"
#include "net/network_server.h"

namespace zoo::match {

namespace {

// Must run before a slot number indexes `inventory_`, because `operator[]` does no bounds check
// and the numbers arrive as command arguments. With 8 slots, 0 to 7 pass, and -1 and 8 fail.
bool ValidSlot(int32_t slot) {
    return slot >= 0 && slot < PlayerAPI::kSlotCount;
}

// Gives a new object the player's match id. If either side has no `NetworkMatch`, nothing is
// copied.
void CopyRoom(const engine::GameObject& from, engine::GameObject& to) {
    auto* mine = from.GetComponent<net::NetworkMatch>();
    auto* theirs = to.GetComponent<net::NetworkMatch>();
    if (mine != nullptr && theirs != nullptr) theirs->matchId = mine->matchId;
}

}  // namespace

// `slot1` is the source and `slot2` the target: the outcome always lands in `slot2` and `slot1`
// ends up empty. Equal slots are refused, since one animal would otherwise be merged with itself.
void PlayerAPI::Merge(int32_t slot1, int32_t slot2) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::Merge(int, int)")) return;
    if (!ValidSlot(slot1) || !ValidSlot(slot2) || slot1 == slot2 || IsEmptySlot(inventory_[slot1]))
        return;
    if (!IsEmptySlot(inventory_[slot2])) {
        // An absent result means that the two animals don't combine; both stay where they are and
        // nothing is sent.
        std::optional<Animal> result = inventory_[slot1]->Merge(inventory_[slot2]);
        if (!result) return;
        if (GameManager* gm = gameManager.get()) gm->RecordMerge(team, slot1, slot2);
        inventory_[slot1].reset();
        inventory_[slot2] = result;
    } else {
        // An empty target turns the merge into a plain move, which is not recorded. Merge(2, 5)
        // with slot 5 empty puts the animal into 5 and clears 2.
        inventory_[slot2] = inventory_[slot1];
        inventory_[slot1].reset();
    }
    SyncAnimalsToOwner(nullptr);
}

// Every early return leaves the animal in its slot; the slot is emptied only once the unit exists.
void PlayerAPI::DeployAnimal(int32_t slotIndex, engine::Vec2Int gridPos) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::DeployAnimal(int, Vector2Int)")) return;
    if (!ValidSlot(slotIndex) || IsEmptySlot(inventory_[slotIndex])) return;
    const Animal animal = *inventory_[slotIndex];
    const AnimalData* def = animal.Definition();
    if (def == nullptr) return;
    engine::Scene* scene = gameObject().scene();
    BattleField* bf = BattleField::GetForScene(scene);
    if (bf == nullptr || !bf->IsPlayerTerritory(gridPos, team) || bf->IsOccupied(gridPos)) return;
    std::string prefab;
    // The animal's own prefab wins, then the template's default; a name counts only if `Templates`
    // has it.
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
    inventory_[slotIndex].reset();
    SyncAnimalsToOwner(nullptr);
}

// Finds the target by position, not through the grid: the first living unit of this team with
// speed 0 that stands on the cell.
void PlayerAPI::UseShovel(engine::Vec2Int gridPos) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::UseShovel(Vector2Int)")) return;
    engine::Scene* scene = gameObject().scene();
    BattleField* bf = BattleField::GetForScene(scene);
    if (bf == nullptr || !bf->IsPlayerTerritory(gridPos, team)) return;
    const engine::Vec2 target = bf->GetWorldPosition(gridPos).xy();
    AnimalEntity* found = nullptr;
    for (engine::GameObject* root : scene->GetRootGameObjects()) {
        for (AnimalEntity* unit : root->GetComponentsInChildren<AnimalEntity>(true)) {
            if (unit->IsDead() || unit->speed.get() != 0.0f || unit->team != team) continue;
            // The comparison is strict: a unit 0.05 from the cell's position matches, one 0.1 or
            // more away does not.
            if (engine::Vec2::Distance(unit->transform().position().xy(), target) < 0.1f) {
                found = unit;
                break;
            }
        }
        // The inner `break` leaves only one root's units; this one ends the walk over the roots.
        if (found != nullptr) break;
    }
    if (found == nullptr) return;
    if (GameManager* gm = gameManager.get()) gm->RecordShovel(team, gridPos);
    found->OnDeath();
}

void PlayerAPI::Emote(const std::string& emote) {
    if (!engine::ServerOnlyGuard::Check("void PlayerAPI::Emote(string)")) return;
    if (emote.size() > kMaxEmoteBytes) return;
    const double now = engine::Time::time();
    // A sliding window of one second. With emotes accepted at 10.0 and 10.4, one at 10.8 is
    // dropped; at 11.2 the first has expired and the next is accepted. Dropped emotes are not
    // queued, so they don't prolong the wait.
    while (!recentEmotes_.empty() && IntervalReached(now - recentEmotes_.front(), 1.0))
        recentEmotes_.pop_front();
    if (recentEmotes_.size() >= kEmotesPerSecond) {
        // One line per burst: a flooding client must not flood the log as well.
        if (!emoteDropLogged_)
            engine::Log::Warning("[PlayerAPI] Dropping emotes from {}: more than {} a second",
                                 playerUuid.get(), kEmotesPerSecond);
        emoteDropLogged_ = true;
        return;
    }
    recentEmotes_.push_back(now);
    // An accepted emote ends the burst, so the next drop is logged again.
    emoteDropLogged_ = false;
    if (GameManager* gm = gameManager.get()) gm->RecordEmote(team, emote);
    if (networkedEmote.empty()) return;
    engine::GameObject* carrier =
        engine::Instantiate(networkedEmote, engine::Vec3{}, 0.0f, gameObject().scene());
    if (carrier == nullptr) return;
    if (auto* ne = carrier->GetComponent<NetworkedEmote>()) {
        // Filled in before the spawn, unlike a deployed unit, so the carrier already holds its
        // team and text when it is spawned.
        ne->team = team.get();
        ne->emote = std::optional<std::string>(emote);
    }
    CopyRoom(gameObject(), *carrier);
    if (net::NetworkServer* server = net::NetworkServer::active()) server->Spawn(*carrier);
}

}  // namespace zoo::match
