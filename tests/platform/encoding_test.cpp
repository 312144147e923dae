/*
 * Checks the text codecs by feeding literal inputs through them and comparing the results with
 * literal outputs: percent escapes, JSON writing and reading, and gzip. The tests share no state
 * and can run in any order. Damaged input is part of the contract throughout: the JSON field
 * readers answer with a fallback, while the parsers and the decompressor answer with nullopt.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/gzip.h"
#include "platform/json_util.h"
#include "platform/percent_encoding.h"

namespace zoo::platform {
namespace {

TEST(PercentEncodingTest, EncodesEverythingOutsideTheUnreservedSet) {
    // Escapes are per byte, with uppercase hex: the two bytes C3 A9 of one UTF-8 character become
    // two escapes. Each pair is checked in both directions.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Az09-._~", "Az09-._~"},       {"a b", "a%20b"},
        {"id=eq.x&y", "id%3Deq.x%26y"}, {"(a,b)/c?d", "%28a%2Cb%29%2Fc%3Fd"},
        {"guest+1@x", "guest%2B1%40x"}, {"\xc3\xa9", "%C3%A9"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(PercentEncode(plain), encoded);
        EXPECT_EQ(PercentDecode(encoded), plain);
    }
    // A percent sign without two hex digits after it is kept as plain text, so decoding malformed
    // input loses nothing.
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("%zz%4"), "%zz%4");
}

TEST(JsonUtilTest, WritesCompactInFieldOrderWithNulls) {
    Json record;
    record["match_uuid"] = "m";
    record["winner"] = TextOrNull(std::nullopt);
    record["loser"] = TextOrNull(std::string("l"));
    record["winner_lives"] = 3;
    // Keys keep the order of assignment; sorted keys would put "loser" first. An absent text still
    // writes its key, with null.
    EXPECT_EQ(ToJsonText(record),
              R"({"match_uuid":"m","winner":null,"loser":"l","winner_lives":3})");
    // The byte FF can't occur in UTF-8. It is written as the replacement character U+FFFD (EF BF
    // BD) instead of making the write fail.
    EXPECT_EQ(ToJsonText(Json("bad \xff")), "\"bad \xEF\xBF\xBD\"");
}

TEST(JsonUtilTest, ReadersAreLenientAboutMissingKeysAndWrongTypes) {
    Json value =
        *ParseJson(R"({"s":"t","n":12,"ns":"34","f":1.5,"b":true,"bs":"FALSE","o":{"k":1},"z":null,
                               "big":99999999999})");
    EXPECT_EQ(ReadText(value, "s"), "t");
    EXPECT_EQ(ReadText(value, "n"), "12");
    EXPECT_EQ(ReadText(value, "o", "fb"), "fb");
    EXPECT_EQ(ReadText(value, "missing", "fb"), "fb");
    EXPECT_EQ(ReadOptionalText(value, "z"), std::nullopt);
    EXPECT_EQ(ReadInt(value, "n"), 12);
    EXPECT_EQ(ReadInt(value, "ns"), 34);
    // A fraction is not truncated to 1, and 99999999999 below, too large for 32 bits, is not
    // wrapped: both give the fallback.
    EXPECT_EQ(ReadInt(value, "f", -1), -1);
    EXPECT_EQ(ReadInt(value, "s", -1), -1);
    EXPECT_EQ(ReadInt(value, "big", -1), -1);
    EXPECT_EQ(ReadInt64(value, "big"), 99999999999);
    EXPECT_TRUE(ReadBool(value, "b"));
    // The fallback is true, so a false result can only come from reading the text, whatever its
    // case.
    EXPECT_FALSE(ReadBool(value, "bs", true));
    EXPECT_EQ(ReadObject(value, "o").size(), 1u);
    EXPECT_TRUE(ReadObject(value, "s").empty());
    // Not an object at all.
    EXPECT_EQ(ReadText(Json::array(), "s", "fb"), "fb");
    EXPECT_EQ(ParseJson("{oops"), std::nullopt);
}

TEST(JsonUtilTest, NumbersBeyondSixtyFourBitsReadAsTheFallback) {
    // Numbers the parser keeps as doubles: beyond 64 bits the cast to an integer is undefined
    // (the sanitizer build stops on it), so the range is checked first.
    struct Case {
        const char* number;
        int64_t expected;
    };
    // The limits are not symmetric: 2^63 is one past the largest int64_t and gives the fallback,
    // while -2^63 is exactly the smallest and is read. 2^62 is exact as a double, so it must come
    // back unchanged.
    const Case cases[] = {
        {"1212077744477277777777771", -1},
        {"-1e30", -1},
        {"1e300", -1},
        {"9223372036854775808.0", -1},
        {"-9223372036854775808.0", std::numeric_limits<int64_t>::min()},
        {"4611686018427387904.0", 4611686018427387904},
        {"-12.0", -12},
        {"2.5", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const Json value = *ParseJson(std::string(R"({"code":)") + c.number + "}");
        EXPECT_EQ(ReadInt64(value, "code", -1), c.expected);
        // The 32-bit reader must agree wherever the value fits: -12 stays -12, but 2^62 becomes
        // -1.
        const bool fits32 = c.expected >= std::numeric_limits<int32_t>::min() &&
                            c.expected <= std::numeric_limits<int32_t>::max();
        EXPECT_EQ(ReadInt(value, "code", -1), fits32 ? c.expected : -1);
    }
}

// Wraps `inner` in `depth` arrays: Nested(2) is [[1]]. Levels inside `inner` come on top, so 127
// arrays around two nested objects make 129.
std::string Nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonUtilTest, OutsideJsonNestsAtMost128Deep) {
    struct Case {
        std::string name;
        std::string text;
        bool readable;
        std::string reason;  // start of the reported reason
    };
    // The unclosed input must report its depth, not a syntax error, so the limit has to act before
    // the end of the text is reached. In the string case the escaped quote doesn't end the string,
    // so its 500 brackets add no levels.
    const std::vector<Case> cases = {
        {"128 arrays", Nested(128), true, ""},
        {"129 arrays", Nested(129), false, "nested deeper than 128 levels"},
        {"objects count too", Nested(127, R"({"k":{"k":1}})"), false, "nested deeper"},
        {"10000 deep", Nested(10000), false, "nested deeper"},
        {"never closed", std::string(100000, '['), false, "nested deeper"},
        {"brackets inside strings", "[\"\\\"" + std::string(500, '[') + "\"]", true, ""},
        {"not JSON", "<html>", false, "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        auto parsed = ParseJson(c.text, &reason);
        EXPECT_EQ(parsed.has_value(), c.readable);
        // A prefix match, which an empty expected reason always passes; hence the separate check
        // that readable input leaves the reason empty.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        if (c.readable) {
            EXPECT_TRUE(reason.empty());
        }
    }
}

TEST(JsonUtilTest, TextMapsReadScalarsAsTextAndDropNulls) {
    auto map = ReadTextMap(
        R"({"matchId":"m","reconnect":true,"port":7777,"f":0.5,"error":null,"o":{"a":[1]}})");
    ASSERT_TRUE(map);
    // Copied to a vector so that the comparison covers the order of the entries too.
    std::vector<std::pair<std::string, std::string>> entries(map->begin(), map->end());
    std::vector<std::pair<std::string, std::string>> expected = {{"matchId", "m"},
                                                                 {"reconnect", "true"},
                                                                 {"port", "7777"},
                                                                 {"f", "0.5"},
                                                                 {"o", "{\"a\":[1]}"}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(ReadTextMap("[1,2]"), std::nullopt);
    EXPECT_EQ(ReadTextMap(""), std::nullopt);
    EXPECT_EQ(ReadTextMap("<html>"), std::nullopt);
}

TEST(GzipTest, RoundTripsOneGzipStreamAndRejectsDamage) {
    std::string text = R"({"matchId":"m","events":[[0,180,0,1,2]]})";
    std::string packed = GzipCompress(text);
    // A gzip stream has at least a 10-byte header and an 8-byte trailer. Stopping here also keeps
    // the size() - 4 below from wrapping around.
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3));  // gzip magic, deflate
    EXPECT_EQ(GzipDecompress(packed), text);
    // Empty text comes back as an empty string, which is distinct from the nullopt of a failure.
    EXPECT_EQ(GzipDecompress(GzipCompress("")), "");
    // The last four bytes hold the uncompressed length. All the compressed data is still there
    // without them, yet the stream must be rejected.
    EXPECT_EQ(GzipDecompress(packed.substr(0, packed.size() - 4)), std::nullopt);  // cut short
    EXPECT_EQ(GzipDecompress("plain text"), std::nullopt);
}

}  // namespace
}  // namespace zoo::platform
