/*
 * Pins the bytes that optional animal records take on the network and checks that reading them
 * back restores the same value. Single records are tested first, then a list of eight slots, which
 * is also read from a buffer cut short.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "match/animal_read_write_functions.h"
#include "match/catalog_ids.h"
#include "net/serialize.h"

namespace zoo::match {
namespace {

TEST(AnimalWireTest, RecordsTravelFixedWidthAndAbsentAsMinusOne) {
    struct Case {
        std::optional<Animal> value;
        std::vector<uint8_t> bytes;
    };
    // Both integers travel as 32 bits, lowest byte first: 70000 is 0x00011170 and goes out as 70
    // 11 01 00, while -3 becomes FD FF FF FF.
    const Case cases[] = {
        {std::nullopt, {0xFF, 0xFF, 0xFF, 0xFF}},
        {Animal(ids::kChicEgg, 0), {7, 0, 0, 0, 0, 0, 0, 0}},
        {Animal(ids::kRam, -3), {6, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF}},
        {Animal(300, 70000), {0x2C, 0x01, 0, 0, 0x70, 0x11, 0x01, 0}},
    };
    for (const Case& c : cases) {
        net::NetworkWriter w;
        w.Write(c.value);
        EXPECT_EQ(w.data(), c.bytes);
        EXPECT_EQ(net::WireSize(c.value), c.bytes.size());
        net::NetworkReader r(w.span());
        // Starts out present, so reading an absent record has to clear it.
        std::optional<Animal> back = Animal(99, 99);
        ASSERT_TRUE(r.Read(back));
        EXPECT_TRUE(r.AtEnd());
        EXPECT_EQ(back, c.value);
    }
}

TEST(AnimalWireTest, InventoryListUsesListFramingAndTruncationFails) {
    std::vector<std::optional<Animal>> inventory(8);
    inventory[2] = Animal(ids::kLamb, 1);
    net::NetworkWriter w;
    w.Write(inventory);
    // count + 1, then seven absent records (4 bytes) and one present (8 bytes).
    ASSERT_EQ(w.size(), 1u + 7 * 4 + 8);
    EXPECT_EQ(w.data()[0], 9);
    std::vector<std::optional<Animal>> back;
    net::NetworkReader r(w.span());
    ASSERT_TRUE(r.Read(back));
    EXPECT_EQ(back, inventory);

    // One byte of the last absent record's four remains, so the read gets through seven records
    // before it fails.
    std::vector<uint8_t> cut(w.data().begin(), w.data().end() - 3);
    net::NetworkReader shortReader(cut);
    EXPECT_FALSE(shortReader.Read(back));
}

}  // namespace
}  // namespace zoo::match
