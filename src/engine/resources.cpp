/*
 * Keeps registered assets in the current Engine, one list per type searched by name, and reads
 * text and JSON files from the assets folder. The asset calls need a current Engine and throw
 * without one; the file calls do not use it here. LoadJson builds on LoadText, so a missing file
 * is logged once, there.
 */
#include "engine/resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"

#ifndef ZOOVANTA_ASSETS_DIR
#define ZOOVANTA_ASSETS_DIR "assets"
#endif

namespace zoo::engine {

namespace {
Engine& E() {
    auto* e = Engine::Current();
    if (!e) throw std::logic_error("Resources used without an Engine");
    return *e;
}
}  // namespace

void detail::RegisterResource(std::type_index type, std::string name, std::shared_ptr<void> a) {
    auto& list = E().resources()[type];
    for (auto& entry : list)
        if (entry.name == name) {
            // A repeated name replaces the asset but keeps its place in the list. Holders of the
            // old pointer keep the old asset.
            entry.asset = std::move(a);
            return;
        }
    list.push_back({std::move(name), std::move(a)});
}

std::shared_ptr<void> detail::LoadResource(std::type_index type, std::string_view name) {
    auto& all = E().resources();
    // Uses find because operator[] would add an empty list for each unknown type asked for.
    auto it = all.find(type);
    if (it == all.end()) return nullptr;
    for (auto& entry : it->second)
        if (entry.name == name) return entry.asset;
    return nullptr;
}

std::vector<std::shared_ptr<void>> detail::LoadAllResources(std::type_index type) {
    std::vector<std::shared_ptr<void>> out;
    auto& all = E().resources();
    auto it = all.find(type);
    if (it == all.end()) return out;
    for (auto& entry : it->second) out.push_back(entry.asset);
    return out;
}

std::filesystem::path Resources::AssetsRoot() {
    if (const char* env = std::getenv("ZOOVANTA_ASSETS"); env && *env) return env;
    return ZOOVANTA_ASSETS_DIR;
}

std::optional<std::string> Resources::LoadText(std::string_view relativePath) {
    auto path = AssetsRoot() / std::filesystem::path(std::string(relativePath));
    // Binary mode keeps the bytes as stored, with no line-ending conversion.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Asset not found: " + path.string());
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::optional<nlohmann::json> Resources::LoadJson(std::string_view relativePath) {
    auto text = LoadText(relativePath);
    if (!text) return std::nullopt;
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // tested next.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) {
        Log::Error("Asset is not valid JSON: " + std::string(relativePath));
        return std::nullopt;
    }
    return parsed;
}

}  // namespace zoo::engine
