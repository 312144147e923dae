/*
 * Finds pictures for ids through a lower-cased map that the first GetIcon call builds from the
 * entries. FindRewardIcon asks that catalog first and turns to the resources when it has no match.
 */
#include "sdui/icon_database.h"

#include <cctype>

#include "engine/resources.h"

namespace zoo::sdui {

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void IconDatabase::Initialize() {
    // Starts from a fresh map, so calling this again picks up entries added since.
    entriesDict_.emplace();
    for (const auto& entry : entries) {
        if (entry.id.empty() || !entry.sprite) continue;
        entriesDict_->emplace(Lower(entry.id), entry.sprite);
    }
}

std::shared_ptr<gfx::Sprite> IconDatabase::GetIcon(const std::string& id) {
    if (id.empty()) return nullptr;
    if (!entriesDict_) Initialize();
    auto it = entriesDict_->find(Lower(id));
    return it == entriesDict_->end() ? nullptr : it->second;
}

std::shared_ptr<gfx::Sprite> FindRewardIcon(const std::string& id,
                                            const std::string& resourcePath) {
    if (auto catalog = engine::Resources::Load<IconDatabase>("IconDatabase"))
        if (auto sprite = catalog->GetIcon(id)) return sprite;
    if (!resourcePath.empty()) return engine::Resources::Load<gfx::Sprite>(resourcePath);
    if (id.empty()) return nullptr;
    if (auto sprite = engine::Resources::Load<gfx::Sprite>("UI/Icons/" + id)) return sprite;
    return engine::Resources::Load<gfx::Sprite>(id);
}

}  // namespace zoo::sdui
