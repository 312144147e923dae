#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "match/animal.h"

namespace zoo::match {

/// The fixed-width wire form of an inventory record, for every stream of the networking layer:
/// an absent record is the 32-bit value -1 alone, a present one its id then its bonus, each a
/// 4-byte little-endian integer. Found by argument-dependent lookup; where it is not included
/// the record has no wire form and a call carrying it does not compile.
template <class S>
bool Serialize(S& stream, std::optional<Animal>& value) {
    auto id = static_cast<uint32_t>(value ? value->id : -1);
    if (!stream.Fixed32(id)) return false;
    if (static_cast<int32_t>(id) == -1) {
        if constexpr (S::kIsReading) value.reset();
        return true;
    }
    auto bonus = static_cast<uint32_t>(value ? value->bonusPower : 0);
    if (!stream.Fixed32(bonus)) return false;
    if constexpr (S::kIsReading)
        value.emplace(static_cast<int32_t>(id), static_cast<int32_t>(bonus));
    return true;
}

inline std::string DescribeWireForm(std::type_identity<std::optional<Animal>>) {
    return "animal record";
}

}  // namespace zoo::match
