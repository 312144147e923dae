/*
 * Checks how popup and inline markup becomes a tree of elements, and how size numbers are read
 * from text. The tree cases run as one parameterised test: each parses its content, Describe turns
 * the elements into a short string, and that string is compared with the expected one, so one line
 * shows order, nesting, labels and actions. Separate tests cover what that string cannot show,
 * such as generated input ids, node counts, the depth limit, action payloads and sizes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "sdui/markup_parser.h"

namespace zoo::sdui {
namespace {

/// A compact picture of an element tree: T"text", Row[...], Grid[...], Button"label"{type},
/// Input(id*) with * for a masked one, Image(id), Custom(id)[...]; {} is a button without action,
/// {!} one whose action did not read.
std::string Describe(const std::vector<MarkupElement>& elements);

// Works together with the overload for lists: each calls the other, so nested children are written
// to any depth. A childless Row still prints its brackets, as "Row[]".
std::string Describe(const MarkupElement& e) {
    auto children = [&] { return "[" + Describe(e.children) + "]"; };
    switch (e.kind) {
        case MarkupKind::Text:
            return "T\"" + e.text + "\"";
        case MarkupKind::Row:
            return "Row" + children();
        case MarkupKind::Grid:
            return "Grid" + children();
        // The braces give the two strings a scope of their own. Without them the later case labels
        // would jump past their initialisation, which C++ rejects.
        case MarkupKind::Button: {
            // An action that did not read is marked before the type is looked at, so it stays
            // distinct from a missing one. An action with an empty type would print "{}" just like
            // no action.
            std::string action =
                e.unreadAction ? "{!}" : "{" + (e.action ? e.action->type : "") + "}";
            std::string label = e.text.empty() ? "" : "\"" + e.text + "\"";
            return "Button" + label + action + (e.children.empty() ? "" : children());
        }
        case MarkupKind::Input:
            return "Input(" + e.inputId + (e.password ? "*" : "") + ")";
        case MarkupKind::Image:
            return "Image(" + e.Attribute("id") + ")";
        case MarkupKind::CustomPrefab:
            return "Custom(" + e.Attribute("id") + ")" + children();
    }
    // A kind that no case names ends up here and fails the comparison visibly, instead of leaving
    // the function without a return value.
    return "?";
}

std::string Describe(const std::vector<MarkupElement>& elements) {
    std::string out;
    for (const auto& element : elements) out += (out.empty() ? "" : " ") + Describe(element);
    return out;
}

// The attribute is in single quotes so that the JSON inside can keep its double quotes unescaped.
const char* const kClose = R"(action='{"type":"close"}')";

struct ParseCase {
    const char* name;
    MarkupDialect dialect;
    std::string content;
    std::string tree;
    // Preset to false, so the cases that parse cleanly can leave it out.
    bool fails = false;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkupTree : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MarkupTree, BuildsTheElementTree) {
    const ParseCase& c = GetParam();
    MarkupDocument document = ParseMarkup(c.content, c.dialect);
    EXPECT_EQ(Describe(document.elements), c.tree);
    // The error is checked apart from the tree because a failed parse still returns elements: what
    // came before, then a text with the reason.
    EXPECT_EQ(document.error.has_value(), c.fails) << document.error.value_or("");
}

// The two dialects read some tags differently. A Grid is an element inline but stays text in a
// popup. A popup button takes its plain text as label, so "<b>Buy</b> now" gives "Buy now", while
// an inline button keeps its content as child elements.
const auto P = MarkupDialect::Popup;
const auto I = MarkupDialect::Inline;
// Opens the quote that each failing case closes after its own reason. A mismatch is reported two
// characters past the end of the content, where the enclosing root's closing tag has its name: the
// 11 characters of "<b>unclosed" give offset 13, and the 5 of "<Row>" give 7.
const std::string kFailed = "T\"Failed to render content: ";

// A failing popup gets a Close button unless a button was already read before the failure, so the
// player is not left without a way out; inline content gets none. An unreadable action fails the
// whole popup from that point, but inline it only marks its own button. "&amp;quot;" is decoded
// twice inline: the markup parser leaves "&quot;", which then becomes the JSON quote. The lambda
// at the end makes the case name part of the test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTree,
    ::testing::Values(
        ParseCase{"Empty", P, "", ""},
        ParseCase{"TitleLineAndButtonMakeOneTextThenTheButton", P,
                  std::string("<b>Warning</b>\nDisk full\n<Button ") + kClose + ">OK</Button>",
                  "T\"<b>Warning</b>\nDisk full\n\" Button\"OK\"{close}"},
        ParseCase{"LineBreaksBetweenElementsMakeNoText", P,
                  std::string("<Row></Row>\n  \n<Button ") + kClose + ">OK</Button>\n",
                  "Row[] Button\"OK\"{close}"},
        ParseCase{"TagsInAnyCase", P,
                  std::string("<ROW><bUtToN ") + kClose + ">OK</bUtToN></ROW><IMAGE id='gem'/>",
                  "Row[Button\"OK\"{close}] Image(gem)"},
        ParseCase{"AttributeNamesAreExact", P, "<Button Action='{\"type\":\"close\"}'>OK</Button>",
                  "Button\"OK\"{}"},
        ParseCase{"EntitiesDecodedInText", P,
                  "a &amp; b &lt;c&gt; &quot;&apos; &#65;&#x42;&#x20AC;",
                  "T\"a & b <c> \"' AB\xE2\x82\xAC\""},
        ParseCase{"RichTextReEscapedAsWritten", P, "<b>Tom &amp; Jerry</b>",
                  "T\"<b>Tom &amp; Jerry</b>\""},
        ParseCase{"CommentsAndCdataStayMarkup", P, "x<!-- note --><![CDATA[<raw> & more]]>y",
                  "T\"x<!-- note --><![CDATA[<raw> & more]]>y\""},
        ParseCase{"OtherElementsStayInTheRun", P, "<color value='red'>Hot</color><br/>",
                  "T\"<color value=\"red\">Hot</color><br/>\""},
        ParseCase{"NestedRows", P,
                  std::string("<Row>left<Row><Button ") + kClose + ">In</Button></Row>right</Row>",
                  "Row[T\"left\" Row[Button\"In\"{close}] T\"right\"]"},
        ParseCase{"PopupButtonLabelDropsTags", P, "<Button><b>Buy</b> now<i/> <i/></Button>",
                  "Button\"Buy now\"{}"},
        ParseCase{"GridIsMarkupInThePopup", P, "<Grid><Image id='a'/></Grid>",
                  "T\"<Grid><Image id=\"a\"/></Grid>\""},
        ParseCase{"GridIsAnElementInline", I, "<Grid><Image id='a'/><Image id='b'/></Grid>",
                  "Grid[Image(a) Image(b)]"},
        ParseCase{"InlineButtonDrawsItsContent", I,
                  "<Button action='{&quot;type&quot;:&quot;invoke_function&quot;}'><Image "
                  "id='gem'/>x5</Button>",
                  "Button{invoke_function}[Image(gem) T\"x5\"]"},
        ParseCase{
            "InlineQuotEntityInsideSingleQuotes", I,
            "<Button action='{&amp;quot;type&amp;quot;:&amp;quot;close&amp;quot;}'>x</Button>",
            "Button{close}[T\"x\"]"},
        ParseCase{"InlineUnreadableActionKeepsTheButton", I,
                  std::string("<Button action='{nope'>A</Button><Button ") + kClose + ">B</Button>",
                  "Button{!}[T\"A\"] Button{close}[T\"B\"]"},
        ParseCase{"CustomPrefabKeepsChildren", P,
                  "<CustomPrefab id='emote_3'>Hi<Row/></CustomPrefab>",
                  "Custom(emote_3)[T\"Hi\" Row[]]"},
        ParseCase{"InputIdsAndMasking", P,
                  "<Input id='email'/><Input id='Confirm_Password'/><Input id='pin' "
                  "ispassword='TRUE'/><Input id='code' ispassword='no'/>",
                  "Input(email) Input(Confirm_Password*) Input(pin*) Input(code)"},
        ParseCase{"MalformedMarkupGivesOneFailureTextAndAClose", P, "<b>unclosed",
                  kFailed + "Start-end tags mismatch at offset 13\" Button\"Close\"{close}", true},
        ParseCase{"BareAmpersandIsMalformed", P, "Tom & Jerry",
                  kFailed + "An '&' that starts no entity reference\" Button\"Close\"{close}",
                  true},
        ParseCase{"UndeclaredEntity", P, "&nbsp;",
                  kFailed + "Reference to undeclared entity 'nbsp'\" Button\"Close\"{close}", true},
        ParseCase{"ClosingTheRootEarlyIsMalformed", P, "a</root><root>b",
                  kFailed + "The markup closes its root element early\" Button\"Close\"{close}",
                  true},
        ParseCase{"DuplicateAttribute", P, "<Image id='a' id='b'/>",
                  kFailed + "'id' is a duplicate attribute name\" Button\"Close\"{close}", true},
        ParseCase{
            "BadActionAfterAButtonAddsNoClose", P,
            std::string("<Button ") + kClose + ">OK</Button>text<Button action='[1'>X</Button>",
            "Button\"OK\"{close} T\"text\" " + kFailed +
                "[json.exception.parse_error.101] parse error at line 1, column 3: syntax "
                "error while parsing array - unexpected end of input; expected ']'\"",
            true},
        ParseCase{"BadActionInsideARowKeepsWhatCameBefore", P,
                  "<Row>a<Button action='\"x\"'>X</Button>b</Row>",
                  "Row[T\"a\"] " + kFailed +
                      "Expected a JSON object, found string\" "
                      "Button\"Close\"{close}",
                  true},
        ParseCase{"InlineFailureHasNoCloseButton", I, "<Row>",
                  kFailed + "Start-end tags mismatch at offset 7\"", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MarkupParser, InputWithoutIdGetsANewGuid) {
    auto first = ParseMarkup("<Input/>", MarkupDialect::Popup);
    auto second = ParseMarkup("<Input/>", MarkupDialect::Popup);
    ASSERT_EQ(first.elements.size(), 1u);
    // The text form of a GUID has 32 hex digits and 4 dashes, 36 characters in all, with the first
    // dash after 8 digits.
    EXPECT_EQ(first.elements[0].inputId.size(), 36u);
    EXPECT_EQ(first.elements[0].inputId[8], '-');
    EXPECT_NE(first.elements[0].inputId, second.elements[0].inputId);
    // Only a missing id is replaced by a GUID; one that is written but empty is kept as it is.
    EXPECT_EQ(ParseMarkup("<Input id=''/>", MarkupDialect::Popup).elements[0].inputId, "");
}

// Nodes of the markup are counted, not elements of the tree, so the comment adds one although no
// element kind stands for it.
TEST(MarkupParser, CountsEveryChildNodeOfTheRoot) {
    // Text, element, comment and element; the whitespace-only text between them is dropped.
    EXPECT_EQ(ParseMarkup("a<b>x</b><!--c-->\n<Row/>", MarkupDialect::Inline).rootNodeCount, 4u);
}

// One level more than kMaxMarkupDepth must fail and one level fewer must pass; the result for
// exactly that many rows is not fixed here.
TEST(MarkupParser, RefusesMarkupNestedTooDeep) {
    std::string deep;
    // As many closing tags follow as opening ones, so the markup is well formed and its depth is
    // the only reason left for an error.
    for (int i = 0; i < kMaxMarkupDepth + 1; ++i) deep += "<Row>";
    for (int i = 0; i < kMaxMarkupDepth + 1; ++i) deep += "</Row>";
    EXPECT_TRUE(ParseMarkup(deep, MarkupDialect::Popup).error);
    std::string fits;
    for (int i = 0; i < kMaxMarkupDepth - 1; ++i) fits += "<Row>";
    for (int i = 0; i < kMaxMarkupDepth - 1; ++i) fits += "</Row>";
    EXPECT_FALSE(ParseMarkup(fits, MarkupDialect::Popup).error);
}

TEST(MarkupParser, ReadsActionFields) {
    auto document =
        ParseMarkup(R"(<Button action='{"type":"submit","payload":{"mode":"login"}}'>Go</Button>)",
                    MarkupDialect::Popup);
    // This check and the next one end the test before an absent element is indexed or an absent
    // action is dereferenced.
    ASSERT_EQ(document.elements.size(), 1u);
    ASSERT_TRUE(document.elements[0].action);
    EXPECT_EQ(document.elements[0].action->payload.at("mode"), "login");
}

struct SizeCase {
    const char* name;
    const char* text;
    // Left empty when the text must be refused as a whole, rather than read up to its first bad
    // character.
    std::optional<float> value;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class SizeParse : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeParse, UsesTheDotAsDecimalMark) {
    // Exact comparison works here because each expected number, such as 12.5, has an exact float
    // form.
    EXPECT_EQ(ParseSizeValue(GetParam().text), GetParam().value);
}

// Blanks around the number and one leading plus are accepted. "10px" is refused rather than read
// as 10, and "inf" and "nan" are refused although common float readers accept them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeParse,
    ::testing::Values(SizeCase{"Decimal", "12.5", 12.5f}, SizeCase{"Blanks", " 60 ", 60.0f},
                      SizeCase{"Plus", "+3", 3.0f}, SizeCase{"Negative", "-2", -2.0f},
                      SizeCase{"Exponent", "1e2", 100.0f}, SizeCase{"Comma", "1,5", std::nullopt},
                      SizeCase{"DoubleSign", "+-1", std::nullopt},
                      SizeCase{"Word", "wide", std::nullopt}, SizeCase{"Empty", "", std::nullopt},
                      SizeCase{"Infinity", "inf", std::nullopt},
                      SizeCase{"NaN", "nan", std::nullopt},
                      SizeCase{"TrailingUnit", "10px", std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(SizeParseLocale, IgnoresTheProcessLocale) {
    // The new locale takes ownership of the facet, so nothing here deletes it. The call returns
    // the earlier global locale, which is put back below.
    std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // The C locale changes too where a comma locale is installed.
    std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    // Where this locale is not installed the call returns null and changes nothing, and the test
    // then rests on the C++ locale alone. The earlier name was copied into a string because a
    // later setlocale call may overwrite the returned buffer.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto value = ParseSizeValue("12.5");
    auto comma = ParseSizeValue("12,5");
    // Both locales are restored before the checks, so a failed check cannot leave the comma behind
    // for later tests.
    std::setlocale(LC_NUMERIC, previousC.c_str());
    std::locale::global(previous);
    EXPECT_EQ(value, 12.5f);
    EXPECT_EQ(comma, std::nullopt);
}

TEST(MarkupSizes, OnlyTheElementsOfTheDialectTakeThem) {
    // A negative number is kept as it is, while "abc" leaves its field unset, as if the attribute
    // were missing.
    const std::string sized = " width='120.5' height='40' minWidth='-1' minHeight='abc'";
    std::string content;
    // The checks below go by index, so this order matters: Input comes last as the one tag that
    // takes no size inline.
    for (const char* tag : {"Row", "Grid", "Button", "Image", "CustomPrefab", "Input"})
        content += std::string("<") + tag + sized + "/>";
    const LayoutSize expected{120.5f, 40.0f, -1.0f, std::nullopt};

    auto inlineDoc = ParseMarkup(content, MarkupDialect::Inline);
    ASSERT_EQ(inlineDoc.elements.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(inlineDoc.elements[i].size, expected) << i;
    EXPECT_FALSE(inlineDoc.elements[5].size.Any());

    auto popupDoc = ParseMarkup(content, MarkupDialect::Popup);
    // The popup has no grid: it stays text, so Row, Button, Image, CustomPrefab, Input follow it.
    ASSERT_EQ(popupDoc.elements.size(), 6u);
    // In a popup only CustomPrefab, at index 4, takes the sizes. Index 1 is left out because it is
    // the text made from the Grid.
    for (size_t i : {0u, 2u, 3u, 5u}) EXPECT_FALSE(popupDoc.elements[i].size.Any()) << i;
    EXPECT_EQ(popupDoc.elements[4].size, expected);
}

}  // namespace
}  // namespace zoo::sdui
