#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/sprite.h"

namespace zoo::sdui {

struct IconEntry {
    std::string id;
    std::shared_ptr<gfx::Sprite> sprite;
};

/// The icon catalog, registered as the resource "IconDatabase".
class IconDatabase {
  public:
    std::vector<IconEntry> entries;

    /// The picture of the id in any letter case; none for an empty or unknown id. The first
    /// lookup builds the map, so entries added after it are not seen.
    std::shared_ptr<gfx::Sprite> GetIcon(const std::string& id);
    /// Maps lower-cased ids to pictures; entries without id or picture are skipped and the
    /// first entry of an id wins.
    void Initialize();

  private:
    std::optional<std::unordered_map<std::string, std::shared_ptr<gfx::Sprite>>> entriesDict_;
};

/// The reward icon lookup of both markup dialects: the catalog, then the picture at the resource
/// path alone when one is given, else "UI/Icons/" + id and then the id itself.
std::shared_ptr<gfx::Sprite> FindRewardIcon(const std::string& id, const std::string& resourcePath);

}  // namespace zoo::sdui
