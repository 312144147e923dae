/*
 * Checks popup helpers that need neither engine nor server: the ready-made popup builders, the
 * functions that prepare what a button sends, and the curves for opening and closing. Builder
 * output is compared as exact markup and then read by ParseMarkup, which holds both to one format.
 * The action tests pass small text maps through and check keys, values and order, and the
 * transition tests sample the curves at fixed times.
 */
#include <gtest/gtest.h>

#include <regex>

#include "sdui/markup_parser.h"
#include "sdui/popup_actions.h"
#include "sdui/popup_builders.h"

namespace zoo::sdui {
namespace {

// Only the opening tag; each use adds its own label and the closing tag.
const std::string kClose = R"(<Button action='{"type":"close"}'>)";

// Returns void because ASSERT_TRUE leaves the function with a bare return. A missing id ends this
// helper only, not the test that calls it.
void ExpectId(const PopupConfig& config, const std::string& prefix) {
    ASSERT_TRUE(config.id);
    // Static, so the pattern is compiled once for all calls.
    static const std::regex guid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    EXPECT_EQ(config.id->rfind(prefix, 0), 0u) << *config.id;
    EXPECT_TRUE(std::regex_match(config.id->substr(prefix.size()), guid)) << *config.id;
}

TEST(PopupBuilders, WriteTheExactMarkup) {
    int clicks = 0;
    auto onClick = [&] { ++clicks; };
    struct Case {
        const char* name;
        PopupConfig config;
        std::string prefix, templateName, content;
        size_t callbacks;
    };
    // Later lines use cases 0 and 2 by index, so new cases belong at the end. A button whose
    // callback is null gets index -1 and nothing is stored, while a real one gets index 0. Text
    // input stores none, as its text goes through onSubmitCallback. An empty icon id drops the
    // whole Image tag, quantity included.
    const std::vector<Case> cases = {
        {"success", MakeSuccessPopup("Saved <i>all</i>"), "success_", "success",
         "<b>Success!</b>\nSaved <i>all</i>\n" + kClose + "OK</Button>", 0},
        {"warning", MakeWarningPopup("Low gems", nullptr, false), "warning_", "warning",
         "<b>Warning</b>\nLow gems\n<Button "
         "action='{\"type\":\"callback\",\"callbackIndex\":-1}'>OK</Button>",
         0},
        {"warning with cancel", MakeWarningPopup("Quit?", onClick, true), "warning_", "warning",
         "<b>Warning</b>\nQuit?\n<Row>" + kClose +
             "Cancel</Button><Button "
             "action='{\"type\":\"callback\",\"callbackIndex\":0}'>OK</Button></Row>",
         1},
        {"confirmation", MakeConfirmationPopup("Buy", "For 10 gems?", "Yes", onClick), "confirm_",
         "default",
         "<Row><b>Buy</b></Row>\nFor 10 gems?\n<Row>" + kClose +
             "Cancel</Button><Button "
             "action='{\"type\":\"callback\",\"callbackIndex\":0}'>Yes</Button></Row>",
         1},
        {"text input", MakeTextInputPopup("Name", nullptr, true), "text_input_", "text_input",
         "<b>Input</b>\nName\n<Input id=\"text_value\" placeholder=\"Enter here...\" />\n<Row>" +
             kClose + "Cancel</Button><Button action='{\"type\":\"submit\"}'>Submit</Button></Row>",
         0},
        {"text input without cancel", MakeTextInputPopup("Name", nullptr, false), "text_input_",
         "text_input",
         "<b>Input</b>\nName\n<Input id=\"text_value\" placeholder=\"Enter here...\" "
         "/>\n<Row><Button action='{\"type\":\"submit\"}'>Submit</Button></Row>",
         0},
        {"item", MakeItemObtainedPopup("A gem!", "gem", "5"), "obtained_", "success",
         "<b>Item Obtained</b>\nA gem!\n<Image id=\"gem\" quantity=\"5\" width=\"60\" "
         "height=\"60\" />\n" +
             kClose + "OK</Button>",
         0},
        {"item without icon", MakeItemObtainedPopup("Nothing", "", "5"), "obtained_", "success",
         "<b>Item Obtained</b>\nNothing\n" + kClose + "OK</Button>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectId(c.config, c.prefix);
        EXPECT_EQ(c.config.templateName, c.templateName);
        EXPECT_EQ(c.config.content, c.content);
        EXPECT_EQ(c.config.callbacks.size(), c.callbacks);
        // Every builder's markup reads without a failure.
        EXPECT_FALSE(ParseMarkup(*c.config.content, MarkupDialect::Popup).error);
    }
    // This is the warning with a cancel button; calling its stored callback must reach the onClick
    // given to the builder.
    const auto& withCallback = cases[2].config;
    (*FindCallback(withCallback, 0))();
    EXPECT_EQ(clicks, 1);
    // The same message built twice must give two ids, so that one popup is not taken for the
    // other.
    EXPECT_NE(*cases[0].config.id, *MakeSuccessPopup("Saved <i>all</i>").id);
}

TEST(PopupBuilders, TextInputHandsOverOnlyItsValue) {
    std::vector<std::string> submitted;
    PopupConfig config = MakeTextInputPopup(
        "Name", [&](const std::string& text) { submitted.push_back(text); }, false);
    platform::TextMap empty;
    empty["text_value"] = "";
    config.onSubmitCallback(empty);
    config.onSubmitCallback(platform::TextMap{});  // no "text_value": nothing to hand over
    // Exactly one entry: the empty text was handed over because its key was present, and the map
    // without the key caused no call.
    EXPECT_EQ(submitted, std::vector<std::string>{""});
}

TEST(PopupActions, SubmitMapHoldsInputsThenPrefixedPayload) {
    platform::TextMap inputs;
    inputs["email"] = "a@b.c";
    inputs["submit_mode"] = "typed";
    inputs["password"] = "pw";
    platform::TextMap payload;
    payload["mode"] = "login";
    // The payload key "mode" becomes "submit_mode", which the inputs already hold. The payload's
    // "login" replaces the typed text but keeps its second place, and "password" stays last, so
    // the map keeps insertion order rather than sorting its keys.
    platform::TextMap map = BuildSubmitMap(inputs, payload);
    std::vector<std::pair<std::string, std::string>> entries(map.begin(), map.end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"email", "a@b.c"}, {"submit_mode", "login"}, {"password", "pw"}}));
}

// A reference counts only at the start of a value, so "x$inputs.code" stays as written. A repeated
// prefix still leads to the input, and a reference to an unknown input is left unchanged rather
// than emptied.
TEST(PopupActions, FunctionBodyTakesInputTextsByReference) {
    platform::TextMap inputs;
    inputs["code"] = "A1B2";
    platform::TextMap payload;
    payload["promo"] = "$inputs.code";
    payload["twice"] = "$inputs.$inputs.code";
    payload["missing"] = "$inputs.nothing";
    payload["middle"] = "x$inputs.code";
    payload["plain"] = "gems_10";
    platform::TextMap body = BuildFunctionBody(payload, inputs);
    EXPECT_EQ(body["promo"], "A1B2");
    EXPECT_EQ(body["twice"], "A1B2");
    EXPECT_EQ(body["missing"], "$inputs.nothing");
    EXPECT_EQ(body["middle"], "x$inputs.code");
    EXPECT_EQ(body["plain"], "gems_10");
    EXPECT_TRUE(BuildFunctionBody({}, inputs).empty());
}

// An empty name, "." and ".." would change the path instead of naming a function, and control
// characters are refused wherever they stand. Dots within a name or three in a row are ordinary
// characters.
TEST(PopupActions, RefusesFunctionNamesThatAreNoPathSegment) {
    for (const char* name : {"", ".", "..", "shop\n", "a\x01z", "tab\tname"})
        EXPECT_FALSE(IsCallableFunctionName(name)) << name;
    for (const char* name : {"shop", "bind-guest", "a.b", "...", "with space"})
        EXPECT_TRUE(IsCallableFunctionName(name)) << name;
}

// The list holds two entries, so 2 is the first index past the end. Index 1 is in range but holds
// an empty function, which must give null as well. The index -1 is what the warning builder writes
// when it has no callback.
TEST(PopupActions, CallbacksOutOfRangeOrEmptyAreNone) {
    PopupConfig config;
    config.callbacks = {[] {}, nullptr};
    EXPECT_NE(FindCallback(config, 0), nullptr);
    EXPECT_EQ(FindCallback(config, 1), nullptr);
    EXPECT_EQ(FindCallback(config, 2), nullptr);
    EXPECT_EQ(FindCallback(config, -1), nullptr);
}

TEST(PopupTransitions, FollowTheirCurvesAtFixedTimes) {
    struct Case {
        float elapsed, radius, scale;
    };
    // Ease-out-back: 1 + 2.70158 (t-1)^3 + 1.70158 (t-1)^2, cut to 0..1.
    for (const Case& c : std::vector<Case>{{0.0f, 0.0f, 0.0f},
                                           {0.05f, 0.15f, 0.4088f},
                                           {0.1f, 0.3f, 0.7058f},
                                           {0.25f, 0.75f, 1.0f},  // 1.0877 before the cut
                                           {0.4f, 1.2f, 1.0f},
                                           {0.5f, 1.5f, 1.0f},
                                           {0.9f, 1.5f, 1.0f}}) {
        // The radius grows evenly to 1.5 over 0.5 seconds. At 0.05 seconds t is 0.1, so the radius
        // is 0.15 and the scale is 1 - 1.9695 + 1.3783 = 0.4088.
        TransitionFrame frame = OpenFrame(c.elapsed);
        // The expected numbers are rounded to four decimals, hence the tolerance.
        EXPECT_NEAR(frame.radius, c.radius, 1e-4f) << c.elapsed;
        EXPECT_NEAR(frame.scale, c.scale, 1e-4f) << c.elapsed;
    }
    for (const Case& c : std::vector<Case>{
             {0.0f, 1.5f, 0.8f}, {0.06f, 0.75f, 0.6f}, {0.12f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}}) {
        // Closing starts from the frame passed in, here a popup at scale 0.8 that is not fully
        // open, and ends after 0.12 seconds. Halfway the radius has fallen to half, 0.75, but the
        // scale only to three quarters, 0.6. Later times stay at zero rather than going negative.
        TransitionFrame frame = CloseFrame({1.5f, 0.8f}, c.elapsed);
        EXPECT_NEAR(frame.radius, c.radius, 1e-4f) << c.elapsed;
        EXPECT_NEAR(frame.scale, c.scale, 1e-4f) << c.elapsed;
    }
}

}  // namespace
}  // namespace zoo::sdui
