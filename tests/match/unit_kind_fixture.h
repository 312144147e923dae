#pragma once

#include <string>

#include "engine/templates.h"
#include "match_fixture.h"

namespace zoo::match::testing {

/// One loaded room in which tests place units of any template the way a deploy does (announced,
/// then set up), at any world position.
class UnitKindTest : public MatchTest {
  protected:
    void SetUp() override {
        room = LoadRoom();
        field = FieldOf(room);
    }

    template <class T = AnimalEntity>
    T* Place(const std::string& prefab, engine::Vec3 at, int32_t id, int32_t power, int32_t team,
             float speed) {
        engine::GameObject* go = engine::Instantiate(prefab, at, 0.0f, room->gameObject().scene());
        room->AssignNetworkMatch(*go);
        server->Spawn(*go);
        auto* unit = go->GetComponent<T>();
        EXPECT_NE(unit, nullptr) << prefab;
        if (unit != nullptr) unit->Setup(id, power, speed, team);
        return unit;
    }
    /// A unit placed on a cell centre.
    template <class T = AnimalEntity>
    T* PlaceOn(const std::string& prefab, engine::Vec2Int cell, int32_t id, int32_t power,
               int32_t team, float speed) {
        return Place<T>(prefab, field->GetWorldPosition(cell), id, power, team, speed);
    }
    /// Units of the room (alive, not being destroyed) carrying the component.
    template <class T>
    std::vector<T*> Live() const {
        std::vector<T*> out;
        for (T* c : room->gameObject().scene()->template FindObjectsOfType<T>(true))
            if (!c->gameObject().IsDestroying()) out.push_back(c);
        return out;
    }

    MatchManager* room = nullptr;
    BattleField* field = nullptr;
};

}  // namespace zoo::match::testing
