#pragma once

#include <cstdint>

namespace zoo::match {

/// The catalog ids that code relies on (the rules, the unit kinds, the bots and the tests). The
/// catalog itself is authored in assets/animals.json; these entries must keep their ids there.
namespace ids {

inline constexpr int32_t kCapybara = 1;
inline constexpr int32_t kElderCapybara = 2;
inline constexpr int32_t kLamb = 4;
inline constexpr int32_t kSheep = 5;
/// The top sheep: absorbs the sheep merged into it and keeps their power.
inline constexpr int32_t kRam = 6;
/// The chic line's first tier, deployed as an egg.
inline constexpr int32_t kChicEgg = 7;
inline constexpr int32_t kChic = 8;
inline constexpr int32_t kRooster = 9;
/// The only bull that changes lanes.
inline constexpr int32_t kCalf = 10;
inline constexpr int32_t kBull = 11;
inline constexpr int32_t kBulldozer = 12;
inline constexpr int32_t kCow = 13;
inline constexpr int32_t kDairyCow = 14;
inline constexpr int32_t kHolyCow = 15;
inline constexpr int32_t kDrake = 16;
inline constexpr int32_t kWyvern = 17;
inline constexpr int32_t kElderDragon = 18;
inline constexpr int32_t kSheepBarn = 19;

/// Capybaras are counted as the id range 1 to 3.
constexpr bool IsCapybara(int32_t id) {
    return id >= 1 && id <= 3;
}
constexpr bool IsSheep(int32_t id) {
    return id >= kLamb && id <= kRam;
}
constexpr bool IsChicLine(int32_t id) {
    return id >= kChicEgg && id <= kRooster;
}
constexpr bool IsBull(int32_t id) {
    return id >= kCalf && id <= kBulldozer;
}

}  // namespace ids
}  // namespace zoo::match
