/*
 * Checks how popup configs and button actions are read from JSON and how a config is written back.
 * A read ends in one of three ways: a value, an error, or neither when the text says there is
 * nothing. The popup cases are a table run through one parameterized test, and the action tests
 * follow the same pattern by hand.
 */
#include <gtest/gtest.h>

#include "sdui/sdui_models.h"

namespace zoo::sdui {
namespace {

// One row of the table. `reads` expects a config and `fails` an error; both are false for blank
// text and null. The three optional values are compared only when a config came back, so failing
// rows leave them empty.
struct PopupJsonCase {
    const char* name;
    const char* json;
    bool reads;
    bool fails;
    std::optional<std::string> id;
    std::optional<std::string> templateName;
    std::optional<std::string> content;
};

// GoogleTest finds this by the argument's type and prints the case name in place of the raw bytes
// of the struct.
void PrintTo(const PopupJsonCase& c, std::ostream* os) {
    *os << c.name;
}

class PopupJson : public ::testing::TestWithParam<PopupJsonCase> {};

TEST_P(PopupJson, ReadsTheThreeKeys) {
    const PopupJsonCase& c = GetParam();
    PopupConfigRead read = ReadPopupConfig(c.json);
    EXPECT_EQ(read.config.has_value(), c.reads);
    EXPECT_EQ(read.error.has_value(), c.fails);
    // Without a config there is nothing to compare, and the lines below would dereference an empty
    // optional.
    if (!read.config) return;
    EXPECT_EQ(read.config->id, c.id);
    EXPECT_EQ(read.config->templateName, c.templateName);
    EXPECT_EQ(read.config->content, c.content);
}

// Valid JSON that is not an object, such as [1], is an error just like broken text. A numeric id 7
// is taken as the text "7", and a null content is the same as an absent one. The lambda turns the
// names into test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupJson,
    ::testing::Values(
        PopupJsonCase{"Empty", "", false, false, {}, {}, {}},
        PopupJsonCase{"Blank", " \n ", false, false, {}, {}, {}},
        PopupJsonCase{"Null", "null", false, false, {}, {}, {}},
        PopupJsonCase{"NotJson", "<b>hi</b>", false, true, {}, {}, {}},
        PopupJsonCase{"Array", "[1]", false, true, {}, {}, {}},
        PopupJsonCase{"Truncated", "{\"id\":\"a\"", false, true, {}, {}, {}},
        PopupJsonCase{"EmptyObject", "{}", true, false, {}, {}, {}},
        PopupJsonCase{
            "ExtraKeysIgnored",
            R"({"id":"shop_1","template":"success","content":"<b>x</b>","callbacks":[1],"z":{}})",
            true, false, "shop_1", "success", "<b>x</b>"},
        PopupJsonCase{"NumberIdAsText", R"({"id":7,"content":null})", true, false, "7", {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PopupJsonError, CarriesTheParsersMessage) {
    PopupConfigRead read = ReadPopupConfig("{oops");
    ASSERT_TRUE(read.error);
    EXPECT_NE(read.error->find("parse error"), std::string::npos) << *read.error;
}

TEST(PopupJsonWrite, WritesAbsentValuesAsNull) {
    PopupConfig config;
    config.id = "a";
    // Callbacks are functions and have no place in the JSON, so this one must leave no trace in
    // the output.
    config.callbacks.push_back([] {});
    EXPECT_EQ(platform::ToJsonText(config.ToJson()),
              R"({"id":"a","template":null,"content":null})");
}

TEST(ActionJson, ReadsEveryFieldAndDefaultsTheIndex) {
    ActionRead read = ReadActionPayload(
        R"({"type":"invoke_function","functionName":"shop","payload":{"item":"gems_1","count":3,"note":null},"navigationTarget":"emotes_gems","extra":true})");
    ASSERT_TRUE(read.action);
    EXPECT_EQ(read.action->type, "invoke_function");
    EXPECT_EQ(read.action->functionName, "shop");
    EXPECT_EQ(read.action->navigationTarget, "emotes_gems");
    EXPECT_EQ(read.action->callbackIndex, -1);
    platform::TextMap expected;
    // Payload values become text: 3 arrives as "3". The null "note" is left out instead of being
    // kept as an empty string.
    expected["item"] = "gems_1";
    expected["count"] = "3";
    EXPECT_EQ(read.action->payload, expected);

    ActionRead indexed = ReadActionPayload(R"({"type":"callback","callbackIndex":2})");
    ASSERT_TRUE(indexed.action);
    EXPECT_EQ(indexed.action->callbackIndex, 2);
    EXPECT_TRUE(indexed.action->payload.empty());
}

TEST(ActionJson, NullIsNoActionAndGarbageIsAnError) {
    EXPECT_FALSE(ReadActionPayload("null").action);
    EXPECT_FALSE(ReadActionPayload("null").error);
    EXPECT_TRUE(ReadActionPayload("{type:close}").error);
    // A quoted string is valid JSON but no object, so it counts as an error and not as an action
    // type.
    EXPECT_TRUE(ReadActionPayload("\"close\"").error);
}

}  // namespace
}  // namespace zoo::sdui
