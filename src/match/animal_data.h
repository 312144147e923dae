#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zoo::match {

class Animal;
struct AnimalData;

/// The strength tier of a unit template.
enum class LEVEL : int32_t { ORDINARY = 0, EVOLVED = 1, PRIME = 2 };

/// One merge that starts from the entry holding it: `Input` merged into it gives `Output`.
/// Entries are resolved when the catalog loads; an id without an entry resolves to null.
struct Recipe {
    int32_t inputId = 0;
    int32_t outputId = 0;
    const AnimalData* Input = nullptr;
    const AnimalData* Output = nullptr;
};

/// One authored catalog entry. Entries live in the catalog for the whole process, so
/// pointers to them (recipes, lookups) stay valid.
struct AnimalData {
    std::string assetName;
    int32_t id = 0;
    std::string displayName;
    std::string description;
    std::string draconianAbility;
    int32_t power = 0;
    float speed = 0.0f;
    std::string effectDescription;
    std::vector<Recipe> recipes;
    /// Unit template name; empty when the entry has none.
    std::string worldPrefab;

    int32_t Id() const { return id; }
    const std::vector<Recipe>& Recipes() const { return recipes; }
    /// The output of the first recipe whose input is exactly `other`; null when none matches.
    const AnimalData* GetMergeResult(const AnimalData* other) const;
    Animal GetAnimal() const;
};

}  // namespace zoo::match
