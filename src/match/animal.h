#pragma once

#include <cstdint>
#include <optional>

#include "match/animal_data.h"

namespace zoo::match {

/// One inventory record: a catalog id and a bonus on that entry's power. Records never
/// change after creation; an absent record is an empty std::optional.
class Animal {
  public:
    int32_t id = 0;
    int32_t bonusPower = 0;

    Animal() = default;
    explicit Animal(int32_t animalId) : id(animalId) {}
    Animal(int32_t animalId, int32_t bonus) : id(animalId), bonusPower(bonus) {}

    /// The catalog entry of `id`; null (with the catalog's error logged) when there is none.
    const AnimalData* Definition() const;
    /// Catalog power plus bonus; 0 when the id has no entry.
    int32_t TotalPower() const;
    /// The merged record, or empty when the two do not merge. Only this record's recipes count.
    std::optional<Animal> Merge(const std::optional<Animal>& other) const;

    bool operator==(const Animal&) const = default;
};

/// Inventory slots hold optional records; a slot is empty when absent or its id is 0.
inline bool IsEmptySlot(const std::optional<Animal>& a) {
    return !a.has_value() || a->id == 0;
}

}  // namespace zoo::match
