/*
 * Writes and reads an optional inventory record through plain functions, which Register hands to
 * the networking layer as a pair.
 */
#include "match/animal_read_write_functions.h"

namespace zoo::match {

void AnimalReadWriteFunctions::WriteAnimal(net::NetworkWriter& writer,
                                           const std::optional<Animal>& value) {
    if (!value.has_value()) {
        writer.WriteInt32Fixed(-1);
        return;
    }
    writer.WriteInt32Fixed(value->id);
    writer.WriteInt32Fixed(value->bonusPower);
}

bool AnimalReadWriteFunctions::ReadAnimal(net::NetworkReader& reader,
                                          std::optional<Animal>& value) {
    int32_t id = 0;
    if (!reader.ReadInt32Fixed(id)) return false;
    // The id -1 is reserved for absence: the reader stops here and expects no bonus after it.
    if (id == -1) {
        value.reset();
        return true;
    }
    int32_t bonus = 0;
    // A failed read returns before value is touched.
    if (!reader.ReadInt32Fixed(bonus)) return false;
    value.emplace(id, bonus);
    return true;
}

void AnimalReadWriteFunctions::Register() {
    net::RegisterReadWrite<std::optional<Animal>>(&WriteAnimal, &ReadAnimal);
}

}  // namespace zoo::match
