/*
 * Checks the renderer that draws markup straight into a page, without queue or popup. It borrows
 * the engine and recording drawer from PopupTest, renders into its own target object and collects
 * the types of the actions that clicks hand to OnActionTriggered. Unlike a popup, the renderer
 * leaves its buttons enabled and adds no Close button on failure.
 */
#include "sdui/sdui_renderer.h"

#include "sdui_fixture.h"

namespace zoo::sdui::testing {
namespace {

class RendererTest : public PopupTest {
  protected:
    RendererTest() {
        target = engine::GameObject::Create("Page");
        renderer = target->AddComponent<SDUIRenderer>();
        renderer->drawer = drawer;
        renderer->OnActionTriggered = [this](const ActionPayload& action) {
            triggered.push_back(action.type);
        };
    }
    // The shared hook is global and outlives the test. Left set, it would also answer for custom
    // elements in later tests of the same process.
    ~RendererTest() override { GlobalCustomPrefabHook() = nullptr; }

    engine::GameObject* target = nullptr;
    SDUIRenderer* renderer = nullptr;
    std::vector<std::string> triggered;
};

TEST_F(RendererTest, EmptyContentOnlyEmptiesTheTarget) {
    LogCapture log;
    renderer->Render("", target->transform());
    EXPECT_EQ(drawer->clears, 1);
    // Clearing comes first and is all that happens: with no content, no layout is prepared and
    // nothing is logged.
    EXPECT_EQ(drawer->prepared, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RendererTest, DrawsLaysOutAndHandsClicksToTheOwner) {
    LogCapture log;
    // Four top-level nodes are counted: the text, the grid and two buttons. Buy sits inside the
    // grid, so it is missing from that count but is still one of the three buttons drawn.
    renderer->Render(
        "Shop<Grid><Button action='{&quot;type&quot;:&quot;invoke_function&quot;}'>Buy</Button>"
        "</Grid><Button action='{\"type\":\"close\"}'>Close</Button><Button "
        "action='{oops'>Broken</Button>",
        target->transform());
    EXPECT_TRUE(log.Contains(
        LogLevel::Info, "[SDUIRenderer] XML loaded successfully. Rendering child nodes. Count: 4"));
    EXPECT_TRUE(
        log.Contains(LogLevel::Error, "[SDUIRenderer] Failed to parse action payload: {oops"));
    EXPECT_EQ(drawer->prepared, 1);
    EXPECT_EQ(drawer->rebuilt, 1);
    ASSERT_EQ(drawer->buttons.size(), 3u);
    EXPECT_EQ(renderer->activeContent.buttons.size(), 3u);
    for (auto& button : drawer->buttons) button->onClick(button->action);
    // The button with the unreadable action is drawn too, but it has no action, so its click
    // reports nothing. Buy comes first because the grid is drawn in markup order.
    EXPECT_EQ(triggered, (std::vector<std::string>{"invoke_function", "close"}));
    for (auto& button : drawer->buttons) EXPECT_TRUE(button->interactable);  // never disabled
}

TEST_F(RendererTest, MalformedMarkupDrawsTheFailureTextWithoutACloseButton) {
    LogCapture log;
    // The unclosed tag makes the whole content fail, so the error text is the single element
    // drawn.
    renderer->Render("<Row>", target->transform());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Error parsing SDUI content XML: "));
    ASSERT_EQ(drawer->drawn.size(), 1u);
    EXPECT_EQ(drawer->drawn[0].text.rfind("Failed to render content: ", 0), 0u);
}

TEST_F(RendererTest, OwnCustomHookComesBeforeTheSharedOne) {
    GlobalCustomPrefabHook() = [](const std::string& id, engine::Transform& parent) {
        return engine::GameObject::Create("shared " + id, &parent);
    };
    // Returning null passes the id on. "mine" is made here, while "emote_1" gets null and falls
    // through to the shared hook.
    renderer->OnInstantiateCustomPrefab = [](const std::string& id, engine::Transform& parent) {
        return id == "mine" ? engine::GameObject::Create("own " + id, &parent) : nullptr;
    };
    renderer->Render("<CustomPrefab id='mine'/><CustomPrefab id='emote_1'/>", target->transform());
    EXPECT_EQ(drawer->customMade, (std::vector<std::string>{"own mine", "shared emote_1"}));
}

}  // namespace
}  // namespace zoo::sdui::testing
