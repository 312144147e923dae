#pragma once

#include <optional>

#include "match/animal.h"
#include "net/read_write.h"

namespace zoo::match {

/// The fixed-width wire form of an inventory record: an absent record is the 32-bit value -1
/// alone, a present one its id then its bonus, each a 4-byte little-endian integer.
struct AnimalReadWriteFunctions {
    static void WriteAnimal(net::NetworkWriter& writer, const std::optional<Animal>& value);
    static bool ReadAnimal(net::NetworkReader& reader, std::optional<Animal>& value);
    /// Makes the networking layer use this form for every `std::optional<Animal>`.
    static void Register();
};

}  // namespace zoo::match
