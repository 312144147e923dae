/*
 * Keeps one catalog of animals for the process and answers lookups by id. The first lookup runs
 * Initialize, which gathers the assets, keeps one entry per id and then links the recipes. Callers
 * receive plain pointers into entries that the map owns.
 */
#include "match/animal_database.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene_manager.h"
#include "match/unit_templates.h"

namespace zoo::match {

AnimalDatabase* AnimalDatabase::Instance() {
    if (AnimalDatabase* kept = instance.get()) return kept;
    if (AnimalDatabase* found = engine::FindObjectOfType<AnimalDatabase>()) {
        instance = found;
        return found;
    }
    engine::GameObject* go = engine::GameObject::Create("AnimalDatabase");
    auto* db = go->AddComponent<AnimalDatabase>();
    instance = db;
    engine::SceneManager::DontDestroyOnLoad(go);
    return db;
}

void AnimalDatabase::Awake() {
    AnimalDatabase* kept = instance.get();
    // A second catalog removes its own object and leaves the kept one in place.
    if (kept != nullptr && kept != this) {
        engine::Destroy(&gameObject());
        return;
    }
    instance = this;
    if (gameObject().parentObject() == nullptr)
        engine::SceneManager::DontDestroyOnLoad(&gameObject());
}

void AnimalDatabase::OnDestroy() {
    // A duplicate being destroyed must not clear the handle to the kept catalog.
    if (instance.SameTarget(this)) instance.Reset();
}

bool AnimalDatabase::RegisterAuthoredAssets() {
    auto text = engine::Resources::LoadText("animals.json");
    if (!text) return false;
    std::string error;
    auto entries = ParseAnimalAssets(*text, error);
    if (!entries) {
        engine::Log::Error("[AnimalDatabase] Unreadable animals.json: {}", error);
        return false;
    }
    for (AnimalData& d : *entries) {
        // Copied before the call, since the same call moves the entry that holds the name.
        std::string name = d.assetName;
        engine::Resources::Register<AnimalData>(std::move(name),
                                                std::make_shared<AnimalData>(std::move(d)));
    }
    return true;
}

void AnimalDatabase::Initialize() {
    if (_isInitialized) return;
    auto assets = engine::Resources::LoadAll<AnimalData>();
    // The file is read only when the loader offers no entries, and the list is then fetched again.
    if (assets.empty() && RegisterAuthoredAssets())
        assets = engine::Resources::LoadAll<AnimalData>();
    _database.clear();
    for (const auto& asset : assets) {
        if (!asset) continue;
        // The first entry of an id wins; later ones are logged and skipped.
        if (_database.count(asset->id) != 0) {
            engine::Log::Warning("Duplicate Animal ID found: {} in {}", asset->id,
                                 asset->assetName);
            continue;
        }
        _database[asset->id] = asset;
    }
    // Recipes name entries by id; they point at the winning entry of each id.
    for (auto& [id, entry] : _database) {
        for (Recipe& r : entry->recipes) {
            auto in = _database.find(r.inputId);
            auto out = _database.find(r.outputId);
            r.Input = in == _database.end() ? nullptr : in->second.get();
            r.Output = out == _database.end() ? nullptr : out->second.get();
        }
    }
    // Set even when nothing was found, so an empty catalog is not loaded again on each lookup.
    _isInitialized = true;
}

const AnimalData* AnimalDatabase::GetAnimalDataById(int32_t id) {
    if (!_isInitialized) Initialize();
    auto it = _database.find(id);
    if (it == _database.end()) {
        engine::Log::Error("Animal with ID {} not found in database!", id);
        return nullptr;
    }
    return it->second.get();
}

const std::map<int32_t, std::shared_ptr<AnimalData>>& AnimalDatabase::Entries() {
    if (!_isInitialized) Initialize();
    return _database;
}

}  // namespace zoo::match
