/*
 * Checks how text is broken into lines and runs, and how those are measured. LayoutText gives
 * lines made of runs, LineTexts flattens them to strings for comparison, and Width supplies wrap
 * limits. Those limits come from measured widths instead of fixed pixel counts, so they follow the
 * metrics of the font.
 */
#include "gfx/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zoo::gfx {
namespace {

// Joins the runs of a line, so the checks do not depend on where a style change splits it; a line
// without text gives an empty string.
std::vector<std::string> LineTexts(const TextLayout& layout) {
    std::vector<std::string> out;
    for (const auto& line : layout.lines) {
        std::string text;
        for (const auto& run : line.runs) text += run.text;
        out.push_back(text);
    }
    return out;
}

float Width(std::string_view text, const TextStyle& style) {
    return MeasureText(text, style).x;
}

TEST(TextLayoutTest, WrapsAtSpacesToTheWidthAndDropsTheSpaceAtTheWrap) {
    TextStyle style;
    style.fontSize = 20;
    // The wider of the two expected lines plus one pixel lets both fit, and the assertion below
    // makes sure a third word does not, so the first wrap has to fall after beta.
    float width = std::max(Width("alpha beta", style), Width("gamma delta", style)) + 1.0f;
    ASSERT_GT(Width("alpha beta gamma", style), width);
    auto layout = LayoutText("alpha beta gamma delta", style, width);
    EXPECT_EQ(LineTexts(*layout), (std::vector<std::string>{"alpha beta", "gamma delta"}));
    for (const auto& line : layout->lines) EXPECT_LE(line.width, width);
    EXPECT_FLOAT_EQ(layout->height, layout->lines[0].height * 2);
    EXPECT_FLOAT_EQ(layout->lines[1].offset, layout->lines[0].height);
}

TEST(TextLayoutTest, BreaksAWordWiderThanTheLineBetweenCharacters) {
    TextStyle style;
    style.fontSize = 20;
    // Room for four letters, so ten letters take about three lines. Letters differ in width, which
    // is why the count is only a lower bound and the joined text is compared.
    float width = Width("abcd", style) + 0.5f;
    auto layout = LayoutText("abcdefghij", style, width);
    auto lines = LineTexts(*layout);
    ASSERT_GE(lines.size(), 3u);
    std::string joined;
    for (auto& l : lines) joined += l;
    EXPECT_EQ(joined, "abcdefghij");
    for (const auto& line : layout->lines) EXPECT_LE(line.width, width);
}

TEST(TextLayoutTest, KeepsLineBreaksAndEmptyLines) {
    TextStyle style;
    auto layout = LayoutText("one\n\nthree", style);
    EXPECT_EQ(LineTexts(*layout), (std::vector<std::string>{"one", "", "three"}));
    EXPECT_GT(layout->lines[1].height, 0.0f);
}

TEST(TextLayoutTest, BoldRunsAreWiderAndShareTheLineWithPlainRuns) {
    TextStyle style;
    style.fontSize = 24;
    auto plain = MeasureText("Zoovanta", style);
    auto bold = MeasureText("<b>Zoovanta</b>", style);
    EXPECT_GT(bold.x, plain.x);
    auto mixed = LayoutText("<b>Win</b> now", style);
    ASSERT_EQ(mixed->lines.size(), 1u);
    ASSERT_EQ(mixed->lines[0].runs.size(), 2u);
    EXPECT_TRUE(mixed->lines[0].runs[0].font.bold);
    EXPECT_FALSE(mixed->lines[0].runs[1].font.bold);
    // A run's x counts from the start of its line, so the second begins where the first ends.
    EXPECT_FLOAT_EQ(mixed->lines[0].runs[1].x, mixed->lines[0].runs[0].width);
}

TEST(TextLayoutTest, RichTextOffShowsTagsAsWritten) {
    TextStyle style;
    style.richText = false;
    auto layout = LayoutText("<b>x</b>", style);
    EXPECT_EQ(LineTexts(*layout), std::vector<std::string>{"<b>x</b>"});
}

TEST(TextLayoutTest, ALargerSizeTagMakesItsLineTaller) {
    TextStyle style;
    style.fontSize = 20;
    auto layout = LayoutText("small\n<size=40>big</size>", style);
    ASSERT_EQ(layout->lines.size(), 2u);
    EXPECT_GT(layout->lines[1].height, layout->lines[0].height * 1.5f);
    EXPECT_GT(layout->lines[1].ascent, layout->lines[0].ascent);
}

TEST(TextLayoutTest, SameTextAndStyleReuseTheLayout) {
    TextStyle style;
    auto first = LayoutText("cached label", style, 300);
    // The same pointer means the layout was reused. Colour is part of what has to match, so
    // changing it alone gives another layout.
    EXPECT_EQ(first.get(), LayoutText("cached label", style, 300).get());
    style.color = {1, 0, 0, 1};
    EXPECT_NE(first.get(), LayoutText("cached label", style, 300).get());
}

TEST(TextLayoutTest, MeasuresUtf8) {
    TextStyle style;
    auto size = MeasureText("Zoo ünï ✓", style);
    EXPECT_GT(size.x, MeasureText("Zoo", style).x);
    EXPECT_GT(size.y, 0.0f);
}

}  // namespace
}  // namespace zoo::gfx
