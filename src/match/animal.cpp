/*
 * Resolves inventory records against the catalog and merges them. Merge tries the ram rules first,
 * which carry power over as a bonus, and then falls back on the catalog's recipes.
 */
#include "match/animal.h"

#include "match/catalog_ids.h"

#include "match/animal_database.h"

namespace zoo::match {

const AnimalData* AnimalData::GetMergeResult(const AnimalData* other) const {
    for (const Recipe& r : recipes) {
        // An unresolved recipe has a null input; without the first test a null `other` would match
        // it.
        if (r.Input != nullptr && r.Input == other) return r.Output;
    }
    return nullptr;
}

Animal AnimalData::GetAnimal() const {
    return Animal(id, 0);
}

const AnimalData* Animal::Definition() const {
    return AnimalDatabase::Instance()->GetAnimalDataById(id);
}

int32_t Animal::TotalPower() const {
    const AnimalData* def = Definition();
    return def == nullptr ? 0 : def->power + bonusPower;
}

namespace {
bool IsLesserSheep(int32_t animalId) {
    return animalId == ids::kLamb || animalId == ids::kSheep;
}
}  // namespace

std::optional<Animal> Animal::Merge(const std::optional<Animal>& other) const {
    if (!other.has_value()) return std::nullopt;
    const Animal& b = *other;
    // The top sheep takes in any sheep, in either order, and keeps their whole power.
    if (id == ids::kRam && (IsLesserSheep(b.id) || b.id == ids::kRam))
        return Animal(ids::kRam, bonusPower + b.TotalPower());
    // Mirror of the case above: a lesser sheep of total power 4 and a ram with bonus 2 give a ram
    // with bonus 6.
    if (IsLesserSheep(id) && b.id == ids::kRam)
        return Animal(ids::kRam, b.bonusPower + TotalPower());
    const AnimalData* mine = Definition();
    const AnimalData* theirs = b.Definition();
    if (mine == nullptr || theirs == nullptr) return std::nullopt;
    const AnimalData* result = mine->GetMergeResult(theirs);
    if (result == nullptr) return std::nullopt;
    // A recipe merge starts afresh, dropping both bonuses.
    return Animal(result->id, 0);
}

}  // namespace zoo::match
