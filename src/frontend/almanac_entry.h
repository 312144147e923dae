#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/object.h"

namespace zoo::match {
struct AnimalData;
}

namespace zoo::frontend {

/// One tile of the almanac grid: an animal of the catalog, the tiles of its growth stages and,
/// for an animal made by a merge, the tiles of the recipe's two inputs. Its button opens the
/// detail panel; copies of tiles in the panel's rows are tiles too.
class AlmanacEntry : public engine::Component {
  public:
    const match::AnimalData* current = nullptr;
    std::vector<engine::Ref<AlmanacEntry>> stages;
    engine::Ref<AlmanacEntry> input_1;
    engine::Ref<AlmanacEntry> input_2;

    /// A copy of this tile's object under `parent` (from the template it was built from) with
    /// the same animal, stages and inputs, every component of it and of its active descendants
    /// enabled. Nothing when the tile was not built from a template.
    AlmanacEntry* CopyUnder(engine::Transform& parent) const;

    void Start() override;
};

}  // namespace zoo::frontend
