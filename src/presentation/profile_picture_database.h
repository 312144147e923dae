#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/sprite.h"

namespace zoo::presentation {

/// The profile pictures by id (an authored asset, registered as the resource
/// "ProfilePictureDatabase"). The front end's player rows use it too.
class ProfilePictureDatabase {
  public:
    struct Mapping {
        int32_t id = 0;
        std::shared_ptr<gfx::Sprite> sprite;
    };
    std::vector<Mapping> mappings;

    static constexpr const char* kResourceName = "ProfilePictureDatabase";

    /// The registered asset, loaded on first use; a failed load is tried again on the next read.
    static ProfilePictureDatabase* Instance();
    /// Forgets the loaded asset (a new engine has new resources).
    static void Reset();

    /// The picture of the first mapping with that id when it has one, else the first mapping's
    /// picture (the default for unknown ids); null without mappings.
    std::shared_ptr<gfx::Sprite> GetSprite(int32_t id) const;

    /// The authored registry "profile_pictures.json" ({"pictures": [{"id", "sprite"}, ...]}),
    /// each picture a registered sprite by name; a malformed or missing file gives no mappings
    /// (logged).
    static std::shared_ptr<ProfilePictureDatabase> LoadRegistry();
};

}  // namespace zoo::presentation
