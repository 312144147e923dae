#pragma once

#include <functional>
#include <string>

#include "match/catalog_ids.h"
#include "match/game_manager.h"
#include "match/milk.h"
#include "match_view_fixture.h"

namespace zoo::presentation::testing {

// The match screens whose pictures are compared with the references in
// tests/presentation/reference: each scene is played from the connection on, on the stepped
// clock, so the same steps always give the same picture.

/// Reference size of the match screenshots (the portrait reference resolution halved).
inline constexpr int kShotWidth = 540;
inline constexpr int kShotHeight = 960;

/// One screen of a match and the steps that lead to it.
struct MatchScreen {
    const char* name;
    int localTeam;
    /// Plays from a connected client (match not yet started) to the moment of the picture.
    std::function<void(MatchViewTest&)> play;
};

inline void PrintTo(const MatchScreen& s, std::ostream* os) {
    *os << s.name;
}

/// The steps every match screen shares.
class MatchScreenScript {
  public:
    using Vec2Int = engine::Vec2Int;

    /// A board of both teams: stationary producers with their bars, walkers, milk, buffs.
    static void FillBoard(MatchViewTest& t) {
        namespace ids = match::ids;
        t.PlaceUnit("CowUnit", {0, 1}, ids::kCow, 3, 0, 0.0f);
        t.PlaceUnit("CowUnitEvolved", {4, 0}, ids::kDairyCow, 6, 0, 0.0f);
        t.PlaceUnit("ChicEggUnit", {2, 0}, ids::kChicEgg, 2, 0, 0.0f);
        t.PlaceUnit("AnimalUnit", {1, 3}, ids::kCalf, 4, 0, 0.05f)->milkBuffCount = 1;
        t.PlaceUnit("SheepUnit", {3, 2}, ids::kSheep, 3, 0, 0.05f);
        t.PlaceUnit("CapybaraUnit", {2, 4}, ids::kCapybara, 2, 0, 0.05f);
        t.PlaceUnit("SpawnerUnit", {1, 8}, ids::kSheepBarn, 5, 1, 0.0f);
        t.PlaceUnit("CowUnit", {4, 9}, ids::kCow, 3, 1, 0.0f);
        t.PlaceUnit("BullUnit", {3, 7}, ids::kBull, 8, 1, 0.05f);
        t.PlaceUnit("DragonUnitOrdinary", {0, 6}, ids::kDrake, 10, 1, 0.05f);
        t.PlaceUnit("AnimalUnit", {2, 6}, ids::kChic, 4, 1, 0.05f)->hasHolyCowBuff = true;
    }
    static void FillGrid(MatchViewTest& t) {
        namespace ids = match::ids;
        t.GiveInventory({match::Animal(ids::kLamb), match::Animal(ids::kCapybara), std::nullopt,
                         match::Animal(ids::kCow), match::Animal(ids::kLamb),
                         match::Animal(ids::kCalf, 2), std::nullopt, match::Animal(ids::kChicEgg)});
    }
    /// From a connected client: the match started, past its start sequence, with a full grid
    /// and a full board.
    static void PlayToFullBoard(MatchViewTest& t) {
        t.StartMatch();
        t.Seconds(7.5);
        FillGrid(t);
        FillBoard(t);
        t.Seconds(1.5);
    }
};

}  // namespace zoo::presentation::testing
