/*
 * Turns the JSON text of the unit and animal files into typed catalogs. Both parsers fill a local
 * result and catch whatever reading throws, so a caller gets either a complete result or nullopt
 * with an error text. UnitTemplates wraps the unit parser in a one-time load and falls back to an
 * empty catalog, so lookups through FindUnit must be ready for null.
 */
#include "match/unit_templates.h"

#include <stdexcept>

#include "engine/log.h"
#include "engine/resources.h"

namespace zoo::match {

namespace {

// A number is cast straight to LEVEL, so the enum's values must stay in step with 0 to 2; a string
// must match exactly. Inputs such as 3, 1.0 or "prime" reach the throw, which fails the whole
// parse.
LEVEL ParseLevel(const nlohmann::json& j) {
    if (j.is_number_integer()) {
        int v = j.get<int>();
        if (v >= 0 && v <= 2) return static_cast<LEVEL>(v);
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "ORDINARY") return LEVEL::ORDINARY;
        if (s == "EVOLVED") return LEVEL::EVOLVED;
        if (s == "PRIME") return LEVEL::PRIME;
    }
    throw std::runtime_error("bad level " + j.dump());
}

}  // namespace

// A kind missing from this list makes Parse reject the entire unit file, so a new kind has to be
// added here before a template can use it.
bool IsKnownKind(const std::string& kind) {
    for (const char* k : {"animal", "bull", "capybara", "dragon", "sheep", "cow", "holyCow",
                          "hatchable", "hatched", "periodicSpawner"})
        if (kind == k) return true;
    return false;
}

// The pointer refers into the map, so it is valid only while this catalog and its entry exist.
const UnitTemplateData* UnitTemplateCatalog::FindUnit(const std::string& name) const {
    auto it = units.find(name);
    return it == units.end() ? nullptr : &it->second;
}

std::optional<UnitTemplateCatalog> UnitTemplateCatalog::Parse(const std::string& text,
                                                              std::string& error) {
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        UnitTemplateCatalog out;
        for (const auto& t : root.at("templates")) {
            UnitTemplateData u;
            u.name = t.at("name").get<std::string>();
            // value() uses the default only when the key is absent; a key that is present with the
            // wrong type, null included, throws and ends the parse.
            u.kind = t.value("kind", "animal");
            if (!IsKnownKind(u.kind)) throw std::runtime_error("unknown unit kind " + u.kind);
            u.level = t.contains("level") ? ParseLevel(t.at("level")) : LEVEL::ORDINARY;
            u.colliderRadius = t.value("colliderRadius", 0.35f);
            u.shouldRegisterOccupancy = t.value("shouldRegisterOccupancy", true);
            u.spawnAnimation = t.value("spawnAnimation", "");
            u.spawnSfx = t.value("spawnSfx", "");
            u.poofVFXPrefab = t.value("poofVFXPrefab", "");
            u.animalId = t.value("animalId", 0);
            if (t.contains("tuning")) u.tuning = t.at("tuning");
            // std::move is only a cast here, so u.name is still intact when the map copies it as
            // the key. A repeated name replaces the earlier template.
            out.units[u.name] = std::move(u);
        }
        // Effects and pickups may be left out, while "templates" and "player" are read with at()
        // and fail the parse when missing.
        for (const auto& e : root.value("effects", nlohmann::json::array())) {
            EffectTemplateData d{e.at("name").get<std::string>(), e.value("duration", 0.37f)};
            out.effects[d.name] = d;
        }
        for (const auto& p : root.value("pickups", nlohmann::json::array())) {
            PickupTemplateData d{p.at("name").get<std::string>(), p.value("healthBuffAmount", 1),
                                 p.value("colliderRadius", 0.3f)};
            out.pickups[d.name] = d;
        }
        const auto& player = root.at("player");
        out.player.starterAnimals = player.value("starterAnimals", std::vector<int32_t>{});
        out.player.defaultEntityPrefab = player.value("defaultEntityPrefab", "");
        out.player.networkedEmote = player.value("networkedEmote", "");
        // The timer is 180 seconds both when "match" is absent and when it lacks "matchTimer".
        if (root.contains("match")) out.matchTimer = root.at("match").value("matchTimer", 180.0f);
        return out;
    } catch (const std::exception& ex) {
        error = ex.what();
        return std::nullopt;
    }
}

std::optional<std::vector<AnimalData>> ParseAnimalAssets(const std::string& text,
                                                         std::string& error) {
    try {
        const nlohmann::json root = nlohmann::json::parse(text);
        std::vector<AnimalData> out;
        for (const auto& a : root.at("animals")) {
            AnimalData d;
            d.id = a.at("id").get<int32_t>();
            // Without an "asset" key the name is derived from the id: 12 gives "Animal12".
            d.assetName = a.value("asset", "Animal" + std::to_string(d.id));
            d.displayName = a.value("displayName", "");
            d.description = a.value("description", "");
            d.draconianAbility = a.value("draconianAbility", "");
            d.power = a.at("power").get<int32_t>();
            d.speed = a.at("speed").get<float>();
            d.effectDescription = a.value("effectDescription", "");
            d.worldPrefab = a.value("worldPrefab", "");
            for (const auto& r : a.value("recipes", nlohmann::json::array())) {
                Recipe rec;
                rec.inputId = r.at("Input").get<int32_t>();
                rec.outputId = r.at("Output").get<int32_t>();
                d.recipes.push_back(rec);
            }
            out.push_back(std::move(d));
        }
        return out;
    } catch (const std::exception& ex) {
        error = ex.what();
        return std::nullopt;
    }
}

const UnitTemplateCatalog& UnitTemplates() {
    // The static runs this load on the first call only, so later edits to the file are not picked
    // up by a running process.
    static const UnitTemplateCatalog catalog = [] {
        auto text = engine::Resources::LoadText("units.json");
        std::string error;
        auto parsed = text ? UnitTemplateCatalog::Parse(*text, error) : std::nullopt;
        if (!parsed) {
            // Only text that was loaded but failed to parse is logged here; when no text was
            // loaded, the empty catalog is returned without a message from this function.
            if (text) engine::Log::Error("[UnitTemplates] Unreadable units.json: {}", error);
            return UnitTemplateCatalog{};
        }
        return std::move(*parsed);
    }();
    return catalog;
}

}  // namespace zoo::match
