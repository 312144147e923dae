#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/component.h"
#include "engine/object.h"
#include "match/animal_data.h"

namespace zoo::match {

/// The process-wide animal catalog, kept across scene loads and loaded on first lookup from the
/// `AnimalData` assets the resource loader offers (registered from "animals.json" when the
/// loader holds none yet).
class AnimalDatabase : public engine::Component {
  public:
    /// The kept instance; made on an object "AnimalDatabase" that survives scene loads when no
    /// catalog exists in the loaded scenes.
    static AnimalDatabase* Instance();

    void Initialize();
    /// The entry of the id, or null with "Animal with ID {0} not found in database!" logged.
    const AnimalData* GetAnimalDataById(int32_t id);
    /// Loaded entries by id (loads the catalog first).
    const std::map<int32_t, std::shared_ptr<AnimalData>>& Entries();

    /// Registers the entries of "animals.json" with the resource loader; false when unreadable.
    static bool RegisterAuthoredAssets();

    void Awake() override;
    void OnDestroy() override;

    std::map<int32_t, std::shared_ptr<AnimalData>> _database;
    bool _isInitialized = false;

  private:
    static inline engine::Ref<AnimalDatabase> instance;
};

}  // namespace zoo::match
