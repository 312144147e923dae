/*
 * Shared base of the bot strategies: it ties a strategy to its player, reads the board and the
 * hand, and passes deploys and merges on to the PlayerAPI. Rows and directions derive from the
 * team, so the same strategy code can play either side. Hand queries and Field answer with a
 * neutral value (-1, 0 or null) when the player is gone, so a strategy must expect those values
 * and not take them as proof about the hand.
 */
#include "bots/bot_behavior.h"

#include <fmt/format.h>

#include <algorithm>

#include "bots/bot_controller.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "match/animal_database.h"
#include "match/animal_entity.h"
#include "match/battle_field.h"
#include "match/hatchable_entity.h"
#include "match/periodic_spawner_entity.h"
#include "match/player_api.h"

namespace zoo::bots {

namespace {

bool IsEggOrSpawnerKind(const match::AnimalEntity& unit) {
    return dynamic_cast<const match::HatchableEntity*>(&unit) != nullptr ||
           dynamic_cast<const match::PeriodicSpawnerEntity*>(&unit) != nullptr;
}

}  // namespace

std::string CellText(engine::Vec2Int cell) {
    return fmt::format("({}, {})", cell.x, cell.y);
}

void BotBehavior::Initialize(match::PlayerAPI& playerAPI, BotController* botController) {
    // Both references are set before the hook runs, so an overridden OnInitialize can already use
    // them.
    api = &playerAPI;
    controller = botController;
    OnInitialize();
}

bool BotBehavior::Alive(const match::AnimalEntity* unit) {
    return unit != nullptr && !unit->IsDestroying() && !unit->IsDead();
}

bool BotBehavior::IsSpawner(const match::AnimalEntity* enemy) const {
    if (!Alive(enemy)) return false;
    const int32_t id = enemy->animalId;
    // Four tests run in turn and the first match wins: fixed ids, the entity's class, the
    // catalog's display name, and last whether the unit stands still.
    if (id == ids::kChicEgg || id == ids::kChic || id == ids::kRooster || id == ids::kCow ||
        id == ids::kDairyCow || id == ids::kHolyCow)
        return true;
    if (IsEggOrSpawnerKind(*enemy)) return true;
    if (id > 0) {
        if (match::AnimalDatabase* db = match::AnimalDatabase::Instance()) {
            if (const match::AnimalData* data = db->GetAnimalDataById(id)) {
                const std::string& name = data->displayName;
                // Case-sensitive matches on part of the name: "Chicken" matches through "Chic",
                // while "cow" in lower case does not match.
                if (name.find("Chic") != std::string::npos ||
                    name.find("Cow") != std::string::npos || name.find("Egg") != std::string::npos)
                    return true;
            }
        }
    }
    // Reached also when the database or the record is missing. A unit with a speed of exactly 0
    // that registers its cell counts as a spawner whatever its id.
    return enemy->speed.get() == 0.0f && enemy->shouldRegisterOccupancy;
}

bool BotBehavior::TryMergeSpecificPair(int32_t id1, int32_t id2) {
    match::PlayerAPI* player = api.get();
    if (player == nullptr) return false;
    int32_t first = -1;
    int32_t second = -1;
    if (id1 == id2) {
        first = FirstSlotHolding(id1);
        if (first < 0) return false;
        // Starting at first + 1 keeps a slot from being merged with itself: id 7 in slots 1 and 4
        // gives 1 and 4, while a single copy leaves second at -1 and the call returns false.
        for (int32_t i = first + 1; i < static_cast<int32_t>(player->animals().size()); ++i) {
            const auto& a = player->animals()[i];
            if (a && a->id == id1) {
                second = i;
                break;
            }
        }
    } else {
        // A slot holds a single id, so two different ids cannot yield the same slot.
        first = FirstSlotHolding(id1);
        second = FirstSlotHolding(id2);
    }
    if (first < 0 || second < 0) return false;
    engine::Log::Info("[BotBehavior] Merging slot {} (ID:{}) and slot {} (ID:{})", first, id1,
                      second, id2);
    Merge(first, second);
    return true;
}

int32_t BotBehavior::Team() const {
    const match::PlayerAPI* player = api.get();
    // Without a player the bot counts as team 0, and the rows derived from the team follow that
    // side.
    return player != nullptr ? player->team.get() : 0;
}

match::BattleField* BotBehavior::Field() const {
    const match::PlayerAPI* player = api.get();
    if (player == nullptr) return nullptr;
    return match::BattleField::GetForScene(player->gameObject().scene());
}

engine::Vec2Int BotBehavior::CellOf(const match::BattleField& field,
                                    const match::AnimalEntity& unit) {
    return field.GetGridPosition(unit.transform().position());
}

std::optional<engine::Vec2Int> BotBehavior::FrontToBackScan(const match::BattleField& field,
                                                            int32_t col) const {
    for (int32_t step = 0; step < 5; ++step) {
        // Team 0 tries rows 4, 3, 2, 1, 0 and team 1 rows 5 to 9, so five steps cover exactly the
        // own half.
        const engine::Vec2Int cell{col, FrontRow() + step * D()};
        if (field.IsInBounds(cell) && !field.IsOccupied(cell)) return cell;
    }
    return std::nullopt;
}

std::vector<match::AnimalEntity*> BotBehavior::OwnUnits(const match::BattleField& field) const {
    std::vector<match::AnimalEntity*> out;
    // Alive also drops null pointers. The list holds plain pointers, so use it at once and do not
    // keep it across frames, when a unit may be destroyed.
    for (const auto& ref : field.GetAnimals(Team()))
        if (match::AnimalEntity* unit = ref.get(); Alive(unit)) out.push_back(unit);
    return out;
}

bool BotBehavior::OwnUnitInColumnInOwnHalf(const match::BattleField& field, int32_t col) const {
    for (match::AnimalEntity* unit : OwnUnits(field)) {
        const engine::Vec2Int cell = CellOf(field, *unit);
        if (cell.x == col && InOwnHalf(cell.y)) return true;
    }
    return false;
}

int32_t BotBehavior::FirstSlotHolding(int32_t id) const {
    const match::PlayerAPI* player = api.get();
    if (player == nullptr) return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(player->animals().size()); ++i) {
        const auto& a = player->animals()[i];
        if (a && a->id == id) return i;
    }
    return -1;
}

int32_t BotBehavior::CountInHand(int32_t id) const {
    const match::PlayerAPI* player = api.get();
    if (player == nullptr) return 0;
    return static_cast<int32_t>(std::count_if(player->animals().begin(), player->animals().end(),
                                              [id](const auto& a) { return a && a->id == id; }));
}

int32_t BotBehavior::CountInHand(std::initializer_list<int32_t> ids) const {
    int32_t n = 0;
    // An id listed twice is counted twice.
    for (int32_t id : ids) n += CountInHand(id);
    return n;
}

int32_t BotBehavior::EmptySlotCount() const {
    const match::PlayerAPI* player = api.get();
    // A missing player looks like a full hand to the caller.
    if (player == nullptr) return 0;
    return static_cast<int32_t>(std::count_if(player->animals().begin(), player->animals().end(),
                                              [](const auto& a) { return match::IsEmptySlot(a); }));
}

int32_t BotBehavior::IdInSlot(int32_t slot) const {
    const match::PlayerAPI* player = api.get();
    // A bad slot, an empty slot and a missing player all give 0, so test for 0 before using the
    // id.
    if (player == nullptr || slot < 0 || slot >= static_cast<int32_t>(player->animals().size()))
        return 0;
    const auto& a = player->animals()[slot];
    return a ? a->id : 0;
}

void BotBehavior::Deploy(int32_t slot, engine::Vec2Int cell) {
    // When the player is gone the call is dropped, with no result or log line to tell the
    // strategy.
    if (match::PlayerAPI* player = api.get()) player->DeployAnimal(slot, cell);
}

void BotBehavior::Merge(int32_t slot1, int32_t slot2) {
    if (match::PlayerAPI* player = api.get()) player->Merge(slot1, slot2);
}

}  // namespace zoo::bots
