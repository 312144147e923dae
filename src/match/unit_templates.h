#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "match/animal_data.h"

namespace zoo::match {

/// Authored values of one unit template. `tuning` holds the kind's own values by their
/// field names (timers, counts, catalog references) for the kind that reads them.
struct UnitTemplateData {
    std::string name;
    std::string kind;
    LEVEL level = LEVEL::ORDINARY;
    float colliderRadius = 0.35f;
    bool shouldRegisterOccupancy = true;
    std::string spawnAnimation;
    std::string spawnSfx;
    std::string poofVFXPrefab;
    /// The unit's catalog id before any set-up (what a spawner's released unit keeps).
    int32_t animalId = 0;
    nlohmann::json tuning = nlohmann::json::object();
};

struct EffectTemplateData {
    std::string name;
    float duration = 0.37f;
};

struct PickupTemplateData {
    std::string name;
    int32_t healthBuffAmount = 1;
    float colliderRadius = 0.3f;
};

/// Values of the player state template and of the rules.
struct PlayerTemplateData {
    std::vector<int32_t> starterAnimals;
    std::string defaultEntityPrefab;
    std::string networkedEmote;
};

/// Everything authored in the unit file. Loaded once; a malformed file yields an error text
/// and no content, so a bad asset cannot start a half-configured server.
struct UnitTemplateCatalog {
    std::map<std::string, UnitTemplateData> units;
    std::map<std::string, EffectTemplateData> effects;
    std::map<std::string, PickupTemplateData> pickups;
    PlayerTemplateData player;
    float matchTimer = 180.0f;

    const UnitTemplateData* FindUnit(const std::string& name) const;

    /// Parses the JSON text; on failure returns nullopt and sets `error`.
    static std::optional<UnitTemplateCatalog> Parse(const std::string& text, std::string& error);
};

/// Whether a template kind names a unit class: "animal", "bull", "capybara", "dragon",
/// "sheep", "cow", "holyCow", "hatchable", "hatched", "periodicSpawner".
bool IsKnownKind(const std::string& kind);

/// Reads the catalog entries of the animal file (in file order, duplicates kept: the
/// database decides which one wins). On failure returns nullopt and sets `error`.
std::optional<std::vector<AnimalData>> ParseAnimalAssets(const std::string& text,
                                                         std::string& error);

/// The process-wide unit file, read once from the assets root; empty (error logged) when
/// unreadable.
const UnitTemplateCatalog& UnitTemplates();

}  // namespace zoo::match
