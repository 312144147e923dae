/*
 * Checks the rich text parser, which cuts a marked-up string into spans of uniform style, and the
 * colour parser for hex and named colours. Both are table-driven: each case pairs an input with
 * its full expected result, and the case name becomes the test name. A case name must therefore be
 * unique within its table and made up of characters GoogleTest accepts.
 */
#include "gfx/rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zoo::gfx {
namespace {

// The style expected of one span, after all the tags open around it have been applied.
struct SpanExpect {
    std::string text;
    bool bold;
    bool italic;
    Color color;
    float size;
};

// One markup string with its spans in text order. sizeUnit comes last and has a default, so only
// cases about scaling need to give it.
struct RichCase {
    std::string name;
    std::string markup;
    std::vector<SpanExpect> spans;
    /// Pixels per unit of a size tag's number.
    float sizeUnit = 1.0f;
};

constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kRed{1, 0, 0, 1};

class RichTextTest : public ::testing::TestWithParam<RichCase> {};

// Tags nest by kind: in "<b>a<i>b</b>c</i>d" the closing b ends bold while italic runs on, so c is
// italic only. Neighbouring spans of equal style are merged, which is why three red runs written
// in different ways come back as the single span "rrr".
TEST_P(RichTextTest, SplitsIntoStyledSpans) {
    StyledSpan base;
    // Only the size is set, so the white, upright, regular style expected of untagged text comes
    // from StyledSpan's defaults.
    base.size = 20.0f;
    auto spans = ParseRichText(GetParam().markup, base, GetParam().sizeUnit);
    const auto& expected = GetParam().spans;
    // Stops here on a different count, since the loop indexes both lists by the same number.
    ASSERT_EQ(spans.size(), expected.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(spans[i].text, expected[i].text);
        EXPECT_EQ(spans[i].bold, expected[i].bold);
        EXPECT_EQ(spans[i].italic, expected[i].italic);
        EXPECT_EQ(spans[i].color, expected[i].color);
        EXPECT_FLOAT_EQ(spans[i].size, expected[i].size);
    }
}

// With a base of 20, the sizes 40, 50%, +4 and 2em give 40, 10, 24 and 40. At a unit of 0.5 only
// the plain numbers shrink: 40 becomes 20, and +4 adds 2 to make 22. Unknown tags stay in the text
// together with their closing tags. A known tag with a bad value also stays, but its closing tag
// then matches nothing and is dropped, so "<color=nope>a</color>" leaves "<color=nope>a".
INSTANTIATE_TEST_SUITE_P(
    Tags, RichTextTest,
    ::testing::Values(
        RichCase{"PlainText", "Hello", {{"Hello", false, false, kWhite, 20}}},
        RichCase{"BoldTitleAndLine",
                 "<b>Warning</b>\nText",
                 {{"Warning", true, false, kWhite, 20}, {"\nText", false, false, kWhite, 20}}},
        RichCase{"TagNamesIgnoreCase", "<B>x</B>", {{"x", true, false, kWhite, 20}}},
        RichCase{"NestedClosesOnlyItsKind",
                 "<b>a<i>b</b>c</i>d",
                 {{"a", true, false, kWhite, 20},
                  {"b", true, true, kWhite, 20},
                  {"c", false, true, kWhite, 20},
                  {"d", false, false, kWhite, 20}}},
        RichCase{"ColorHexAndName",
                 "<color=#FF0000>r</color><color=red>r</color><color=\"#f00\">r</color>",
                 {{"rrr", false, false, kRed, 20}}},
        RichCase{"ColorWithAlpha",
                 "<color=#00000080>x</color>",
                 {{"x", false, false, Color::FromBytes(0, 0, 0, 0x80), 20}}},
        RichCase{"NestedColorsRestoreOuter",
                 "<color=red>a<color=#00ff00>b</color>c</color>",
                 {{"a", false, false, kRed, 20},
                  {"b", false, false, {0, 1, 0, 1}, 20},
                  {"c", false, false, kRed, 20}}},
        RichCase{"SizeForms",
                 "<size=40>a</size><size=50%>b</size><size=+4>c</size><size=2em>d</size>",
                 {{"a", false, false, kWhite, 40},
                  {"b", false, false, kWhite, 10},
                  {"c", false, false, kWhite, 24},
                  {"d", false, false, kWhite, 40}}},
        // At half scale the numbers count half pixels; percent and em follow the base as it is.
        RichCase{"SizeFormsAtHalfScale",
                 "<size=40>a</size><size=50%>b</size><size=+4>c</size><size=2em>d</size>",
                 {{"a", false, false, kWhite, 20},
                  {"b", false, false, kWhite, 10},
                  {"c", false, false, kWhite, 22},
                  {"d", false, false, kWhite, 40}},
                 0.5f},
        RichCase{"UnknownTagStaysAsText",
                 "<Button action='x'>OK</Button>",
                 {{"<Button action='x'>OK</Button>", false, false, kWhite, 20}}},
        RichCase{"MalformedValuesStayAsText",
                 "<color=nope>a</color><size=big>b",
                 {{"<color=nope>a<size=big>b", false, false, kWhite, 20}}},
        RichCase{"LoneBracketsStayAsText",
                 "1 < 2 <b>and</b> 3 > 2",
                 {{"1 < 2 ", false, false, kWhite, 20},
                  {"and", true, false, kWhite, 20},
                  {" 3 > 2", false, false, kWhite, 20}}},
        RichCase{"UnmatchedCloseIsDropped", "a</b>b", {{"ab", false, false, kWhite, 20}}},
        RichCase{"Utf8PassesThrough",
                 "<i>Zoo 🦒 ünï</i>",
                 {{"Zoo 🦒 ünï", false, true, kWhite, 20}}}),
    [](const auto& p) { return p.param.name; });

// One colour string and its result; color is not looked at when valid is false.
struct ColorCase {
    std::string name;
    std::string text;
    bool valid;
    Color color;
};

class ColorParseTest : public ::testing::TestWithParam<ColorCase> {};

// The check on has_value comes first and is fatal, so a wrongly accepted or rejected string ends
// the test before any colours are compared.
TEST_P(ColorParseTest, Parses) {
    auto parsed = Color::Parse(GetParam().text);
    ASSERT_EQ(parsed.has_value(), GetParam().valid);
    if (parsed) {
        EXPECT_EQ(*parsed, GetParam().color);
    }
}

// In the short form one digit stands for a whole channel, so "#0f0" is full green, and a fourth
// digit sets alpha: "#0f00" is green with alpha 0. Five digits fit no form and are rejected, as
// are letters outside the hex range and names the parser does not know.
INSTANTIATE_TEST_SUITE_P(Forms, ColorParseTest,
                         ::testing::Values(ColorCase{"Short", "#0f0", true, {0, 1, 0, 1}},
                                           ColorCase{"ShortAlpha", "#0f00", true, {0, 1, 0, 0}},
                                           ColorCase{"Long", "#FFFFFF", true, {1, 1, 1, 1}},
                                           ColorCase{"Named", "black", true, {0, 0, 0, 1}},
                                           ColorCase{"FiveDigits", "#12345", false, {}},
                                           ColorCase{"NotHex", "#gg0000", false, {}},
                                           ColorCase{"Empty", "", false, {}},
                                           ColorCase{"UnknownName", "chartreuse", false, {}}),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace zoo::gfx
