/*
 * Pins the wire encoding by comparing what NetworkWriter produces with literal bytes, then reading
 * those bytes back through NetworkReader. Encode and Decode wrap the two directions, and the table
 * of forms also checks that WireSize predicts the encoded length. The later tests feed the reader
 * damaged input, probe the text and list limits from both sides, and follow whole messages through
 * WriteMessage and SendInFrames. A changed expected byte here means peers built before and after
 * the change no longer understand each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/vec.h"
#include "net/internal_messages.h"
#include "net/network_connection.h"
#include "net/network_message.h"

namespace zoo::net {
namespace {

using Bytes = std::vector<uint8_t>;
using engine::Vec2;
using engine::Vec2Int;
using engine::Vec3;

// A record with its own form, which must win over the built-in optional form: one fixed 32-bit
// word, the id in the high half and the bonus in the low half; 0 is the absent record.
struct Card {
    uint16_t id = 0;
    uint16_t bonus = 0;
    bool operator==(const Card&) const = default;
};
using MaybeCard = std::optional<Card>;

// One function serves both directions: Fixed32 writes the word or fills it, and S::kIsReading
// compiles the unpacking in only for readers. Card{7, 2} becomes 0x00070002, sent low byte first
// as 2, 0, 7, 0.
template <class S>
bool Serialize(S& s, MaybeCard& card) {
    // A present card with both fields 0 also gives word 0 and so reads back as absent; the table's
    // present cards each have a nonzero field.
    uint32_t word = card ? (uint32_t{card->id} << 16) | card->bonus : 0;
    // Returning here on a short read leaves the caller's card unchanged.
    if (!s.Fixed32(word)) return false;
    if constexpr (S::kIsReading) {
        if (word == 0) {
            card.reset();
        } else {
            card = Card{static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)};
        }
    }
    return true;
}

// The int8_t base decides the encoding: -3 travels as the single raw byte 0xFD, not as a zigzag
// varint like int.
enum class Mood : int8_t { kCalm = 0, kAngry = -3 };

struct Sample {
    static constexpr std::string_view kMessageName = "Sample";
    uint8_t code = 0;
    std::string message;
    // Returns nothing, unlike the MaybeCard form, so a failed read inside it can only be noticed
    // through the reader's own state. The order of the calls is the order on the wire.
    template <class S>
    void Serialize(S& s) {
        s.Value(code);
        s.Value(message);
    }
    bool operator==(const Sample&) const = default;
};

template <class T>
Bytes Encode(const T& value) {
    NetworkWriter w;
    w.Write(value);
    return w.data();
}

// Succeeds only if the value uses up the whole input, so an encoding with bytes left over counts
// as a failure. T must be default-constructible.
template <class T>
std::optional<T> Decode(const Bytes& bytes) {
    NetworkReader r(bytes);
    T value{};
    if (!r.Read(value) || !r.AtEnd()) return std::nullopt;
    return value;
}

// Hides the value's type behind std::function, so that ints, texts, lists and records can share
// one table and one loop.
struct Case {
    const char* name;
    std::function<Bytes()> encode;
    std::function<size_t()> measure;
    Bytes expected;
    std::function<bool(const Bytes&)> decodesBack;
};

// The lambdas each hold their own copy of the value, so the case stays valid after Make returns. T
// needs operator== for the comparison after decoding.
template <class T>
Case Make(const char* name, T value, Bytes expected) {
    return {name, [value] { return Encode(value); }, [value] { return WireSize(value); },
            std::move(expected),
            [value](const Bytes& b) {
                auto back = Decode<T>(b);
                return back.has_value() && *back == value;
            }};
}

TEST(WireFormatTest, EveryFormEncodesExactlyMeasuresItsSizeAndReadsBack) {
    // Signed ints are zigzagged and then split into 7-bit groups, low group first: 64 becomes 128,
    // hence 0x80, 0x01. Texts and lists start with their size plus one, which keeps 0 free for
    // absent: "hé" is three UTF-8 bytes, so its prefix is 4, and an empty text is 1. An optional
    // int has no such spare value and takes a leading flag byte instead, so 5 is 0x01, 0x0A.
    std::vector<Case> cases = {
        Make<int>("int zero", 0, {0x00}),
        Make<int>("int -1 zigzags to 1", -1, {0x01}),
        Make<int>("int 1 zigzags to 2", 1, {0x02}),
        Make<int>("int 64 needs two bytes", 64, {0x80, 0x01}),
        Make<int>("int max", INT32_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}),
        Make<int>("int min", INT32_MIN, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
        Make<uint32_t>("uint 300", 300u, {0xAC, 0x02}),
        Make<uint64_t>("uint64 max", UINT64_MAX,
                       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
        Make<uint8_t>("byte is raw", uint8_t{200}, {200}),
        Make<Mood>("enum as its underlying integer", Mood::kAngry, {0xFD}),
        Make<double>("double", 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}),
        Make<bool>("bool true", true, {0x01}),
        Make<bool>("bool false", false, {0x00}),
        Make<float>("float 1.5 little-endian", 1.5f, {0x00, 0x00, 0xC0, 0x3F}),
        Make<std::string>("text", std::string("hé"), {0x04, 'h', 0xC3, 0xA9}),
        Make<std::string>("empty text", std::string(), {0x01}),
        Make<std::optional<std::string>>("absent text", std::nullopt, {0x00}),
        Make<std::vector<int>>("list", std::vector<int>{1, -2}, {0x03, 0x02, 0x03}),
        Make<std::vector<int>>("empty list", std::vector<int>{}, {0x01}),
        {"absent list",
         [] { return Encode(std::optional<std::vector<int>>()); },
         [] { return WireSize(std::optional<std::vector<int>>()); },
         {0x00},
         [](const Bytes& b) {
             // The outer optional tells whether decoding worked, the inner one whether a list was
             // present; success here means a good decode of an absent list.
             auto back = Decode<std::optional<std::vector<int>>>(b);
             return back.has_value() && !back->has_value();
         }},
        Make<Vec2Int>("cell", Vec2Int{2, -3}, {0x04, 0x05}),
        Make<Vec3>("vec3", Vec3{1.5f, 0, -2},
                   {0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0xC0}),
        Make<Vec2>("vec2", Vec2{1.5f, -2}, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}),
        Make<Sample>("record", Sample{1, "ok"}, {0x01, 0x03, 'o', 'k'}),
        Make<std::optional<int>>("optional value present", std::optional<int>(5), {0x01, 0x0A}),
        Make<std::optional<int>>("optional value absent", std::optional<int>(), {0x00}),
        Make<MaybeCard>("own form absent", MaybeCard{}, {0, 0, 0, 0}),
        Make<MaybeCard>("own form present", MaybeCard{Card{7, 2}}, {2, 0, 7, 0}),
        Make<std::vector<MaybeCard>>("list in the elements' own form",
                                     std::vector<MaybeCard>{Card{1, 0}, std::nullopt},
                                     {0x03, 0, 0, 1, 0, 0, 0, 0, 0}),
        Make<std::vector<Vec2Int>>("list of cells", std::vector<Vec2Int>{{0, 9}},
                                   {0x02, 0x00, 0x12}),
    };
    const Bytes moved = {0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F};
    // Payload lengths are stored plus one as well: the six bytes of moved get prefix 7 and the
    // empty payload gets 1. Net id 300 is the varint 0xAC, 0x02, and two objects give count byte
    // 3.
    const DeltaBatchMessage batch{{{5, moved}, {300, {}}}};
    cases.push_back({"delta batch: count, then each net id and payload",
                     [=] { return Encode(batch); },
                     [=] { return WireSize(batch); },
                     {0x03, 0x05, 0x07, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F, 0xAC, 0x02, 0x01},
                     [=](const Bytes& b) {
                         auto back = Decode<DeltaBatchMessage>(b);
                         return back && back->objects.size() == 2 && back->objects[0].netId == 5 &&
                                Bytes(back->objects[0].payload.begin(),
                                      back->objects[0].payload.end()) == moved &&
                                back->objects[1].netId == 300 && back->objects[1].payload.empty();
                     }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.encode();
        // EXPECT rather than ASSERT lets the remaining checks and cases run after a mismatch; the
        // trace above names the failing case.
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(c.measure(), bytes.size());
        EXPECT_TRUE(c.decodesBack(bytes));
    }
}

TEST(WireFormatTest, TruncatedOrForgedInputIsRejected) {
    // Each entry pairs one read with input that must make it fail, whether the input ends early or
    // holds a forbidden value.
    struct Bad {
        const char* name;
        std::function<bool(NetworkReader&)> read;
        Bytes bytes;
    };
    auto readText = [](NetworkReader& r) {
        std::string s;
        return r.Read(s);
    };
    auto readList = [](NetworkReader& r) {
        std::vector<int> v;
        return r.Read(v);
    };
    auto readDeltaBatch = [](NetworkReader& r) {
        DeltaBatchMessage m;
        return r.Read(m);
    };
    const std::vector<Bad> cases = {
        {"varint without end",
         [](NetworkReader& r) {
             // Both bytes have the continuation bit set, so the input ends while another byte is
             // still due.
             uint64_t v;
             return r.ReadVarUInt(v);
         },
         {0x80, 0x80}},
        {"varint longer than 64 bits",
         [](NetworkReader& r) {
             // Nine bytes carry 63 bits, leaving room for one more; the 0x02 in the tenth byte
             // would be bit 64.
             uint64_t v;
             return r.ReadVarUInt(v);
         },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
        {"int beyond 32 bits",
         [](NetworkReader& r) {
             // The last byte puts 0x20 at shift 28, which is 2^33: a valid 64-bit varint, but too
             // large for an int.
             int v;
             return r.Read(v);
         },
         {0x80, 0x80, 0x80, 0x80, 0x20}},
        {"float cut short",
         [](NetworkReader& r) {
             float f;
             return r.Read(f);
         },
         {0x00, 0x00}},
        {"bool other than 0 or 1",
         [](NetworkReader& r) {
             bool b;
             return r.Read(b);
         },
         {0x02}},
        {"text longer than the input", readText, {0x05, 'a', 'b'}},
        {"text beyond the size limit", readText, {0x82, 0x80, 0x80, 0x01}},
        {"list count beyond the input", readList, {0xFF, 0xFF, 0x03, 0x00}},
        // A count of 2^42 in seven bytes: refused before anything is reserved for it.
        {"forged seven-byte list count", readList, {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
        {"floats the input cannot hold",
         [](NetworkReader& r) {
             // Prefix 4 means three floats, or twelve bytes, and only eight follow.
             std::vector<float> v;
             return r.Read(v);
         },
         {0x04, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"text with a stray continuation byte", readText, {0x02, 0x80}},
        {"text with an overlong slash", readText, {0x03, 0xC0, 0xAF}},
        {"text with a surrogate", readText, {0x04, 0xED, 0xA0, 0x80}},
        {"text cut inside a character", readText, {0x03, 'a', 0xE2}},
        {"text beyond U+10FFFF", readText, {0x05, 0xF4, 0x90, 0x80, 0x80}},
        {"list cut in an element", readList, {0x03, 0x02}},
        {"cell cut short",
         [](NetworkReader& r) {
             Vec2Int c;
             return r.Read(c);
         },
         {0x02}},
        {"own form cut short",
         [](NetworkReader& r) {
             MaybeCard c;
             return r.Read(c);
         },
         {7, 0, 0}},
        {"record cut short",
         [](NetworkReader& r) {
             // The code byte reads well and the message's length is then missing, so a record must
             // fail even when its first field succeeded.
             Sample s;
             return r.Read(s);
         },
         {0x01}},
        // Each object takes at least a net id and a length: three cannot fit in four bytes.
        {"delta batch count beyond the input", readDeltaBatch, {0x04, 0x01, 0x01, 0x02, 0x01}},
        {"delta batch payload beyond the input", readDeltaBatch, {0x02, 0x01, 0x09, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkReader reader(c.bytes);
        EXPECT_FALSE(c.read(reader));
        // The reader must remember the failure too, since code such as Sample's Serialize drops
        // the result of each step.
        EXPECT_TRUE(reader.failed());
    }
}

TEST(WireFormatTest, SizeLimitsAreReachedExactly) {
    auto textOf = [](size_t length) { return Encode(std::string(length, 'x')); };
    EXPECT_TRUE(Decode<std::string>(textOf(WireLimits::kMaxTextBytes)).has_value());
    // Kept in a named variable so that the bytes outlive the reader working on them.
    Bytes tooLong = textOf(WireLimits::kMaxTextBytes + 1);
    NetworkReader textReader(tooLong);
    std::string text;
    EXPECT_FALSE(textReader.Read(text));
    EXPECT_TRUE(text.empty());  // refused before the bytes were copied

    auto listOf = [](size_t count) { return Encode(std::vector<uint8_t>(count, 7)); };
    EXPECT_TRUE(Decode<std::vector<uint8_t>>(listOf(WireLimits::kMaxListCount)).has_value());
    EXPECT_FALSE(Decode<std::vector<uint8_t>>(listOf(WireLimits::kMaxListCount + 1)).has_value());
    // A cell of {1, 1} takes two bytes where the elements above take one, so passing at the same
    // count shows that the limit counts elements, not bytes.
    auto cells = [](size_t count) { return Encode(std::vector<Vec2Int>(count, Vec2Int{1, 1})); };
    EXPECT_TRUE(Decode<std::vector<Vec2Int>>(cells(WireLimits::kMaxListCount)).has_value());
    EXPECT_FALSE(Decode<std::vector<Vec2Int>>(cells(WireLimits::kMaxListCount + 1)).has_value());
}

// A message is its id as a varint, then a length-prefixed block holding the record. ReadBlock
// steps over the whole block, which is what lets the loop reach the second message.
TEST(WireFormatTest, MessageCarriesStableIdAndMeasuredLength) {
    NetworkWriter batch;
    WriteMessage(batch, Sample{0, "a"});
    WriteMessage(batch, Sample{1, ""});
    NetworkReader reader(batch.span());
    for (uint8_t code : {0, 1}) {
        uint64_t id;
        std::span<const uint8_t> payload;
        ASSERT_TRUE(reader.ReadVarUInt(id));
        ASSERT_TRUE(reader.ReadBlock(payload));
        EXPECT_EQ(id, StableId("Sample"));
        // The payload is a span, not a copy, and is decoded by a reader of its own, so this read
        // cannot run on into the next message.
        NetworkReader inner(payload);
        Sample s;
        ASSERT_TRUE(inner.Read(s));
        EXPECT_EQ(s.code, code);
    }
    EXPECT_TRUE(reader.AtEnd());
    // FNV-1a of the name: the id must not change between builds.
    EXPECT_EQ(StableId("a"), 0xE40C292Cu);
}

TEST(WireFormatTest, LargeBatchIsCutAtMessageBoundaries) {
    NetworkWriter batch;
    // Each message takes at least 14 bytes: an id, a length byte and 12 bytes of record. Forty of
    // them come to 560 or more, far over the limit of 64, so several frames are needed.
    for (int i = 0; i < 40; ++i) WriteMessage(batch, Sample{static_cast<uint8_t>(i), "0123456789"});
    const size_t limit = 64;
    Bytes joined;
    std::vector<size_t> sizes;
    ASSERT_TRUE(SendInFrames(batch.span(), limit, [&](std::span<const uint8_t> frame) {
        sizes.push_back(frame.size());
        joined.insert(joined.end(), frame.begin(), frame.end());
        // Every frame on its own is a whole number of messages.
        NetworkReader reader(frame);
        while (reader.remaining() > 0) {
            uint64_t id;
            std::span<const uint8_t> payload;
            // An ASSERT inside the lambda leaves only this callback; the test itself goes on, with
            // the failure recorded.
            ASSERT_TRUE(reader.ReadVarUInt(id) && reader.ReadBlock(payload));
        }
    }));
    // Equality with the original batch shows that no message was lost, repeated or reordered by
    // the cutting.
    EXPECT_EQ(joined, batch.data());
    EXPECT_GT(sizes.size(), 1u);
    for (size_t size : sizes) EXPECT_LE(size, limit);

    NetworkWriter huge;
    // One message of over 100 bytes cannot fit a 64-byte frame and has no boundary inside to cut
    // at, so sending must report failure.
    WriteMessage(huge, Sample{0, std::string(100, 'x')});
    EXPECT_FALSE(SendInFrames(huge.span(), limit, [](std::span<const uint8_t>) {}));
}

}  // namespace
}  // namespace zoo::net
