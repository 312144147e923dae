/*
 * Drives the popup queue and the popup it opens frame by frame, checking which config is shown,
 * which ones wait and which are dropped. A test queues a config, looks at the result through
 * popup() and shownId(), clicks through the recording drawer and lets time pass with Run. Closing
 * an active popup is spread over frames, and shownId() keeps naming it until the close ends. That
 * is why tests run 0.15 s, three frames, after Close() before they expect the next config or an
 * idle queue.
 */
#include "sdui_fixture.h"

#include "sdui/warning_screen.h"

namespace zoo::sdui::testing {
namespace {

TEST_F(PopupTest, DuplicateIdsOfTheOpenAndTheQueuedPopupAreDropped) {
    queue->QueuePopup(Config("a"));
    EXPECT_EQ(shownId(), "a");
    queue->QueuePopup(Config("a"));
    EXPECT_TRUE(queue->popupQueue.empty());
    queue->QueuePopup(Config("b"));
    queue->QueuePopup(Config("b"));
    ASSERT_EQ(queue->popupQueue.size(), 1u);

    popup()->Close();
    Run(0.1);  // still closing: "a" stays blocked
    // Two of the three closing frames have run, so "a" still counts as open and is dropped. The
    // one entry in the queue is "b".
    queue->QueuePopup(Config("a"));
    EXPECT_EQ(queue->popupQueue.size(), 1u);
    Run(0.05);
    EXPECT_EQ(shownId(), "b");
    // "b" left the queue when it was shown and "a" is fully closed, so the id is free again. The
    // single entry is now the new "a".
    queue->QueuePopup(Config("a"));
    EXPECT_EQ(queue->popupQueue.size(), 1u);
}

TEST_F(PopupTest, TwoConfigsWithoutIdCountAsTheSame) {
    queue->QueuePopup(Config(std::nullopt));
    queue->QueuePopup(Config(std::nullopt));
    EXPECT_TRUE(queue->popupQueue.empty());
    // Ids are compared as optionals: two absent ids are equal, but an absent id and "" differ, so
    // this config is queued.
    queue->QueuePopup(Config(""));  // an empty id is not an absent one
    EXPECT_EQ(queue->popupQueue.size(), 1u);
}

TEST_F(PopupTest, ForcedPopupReplacesTheOpenOneAndTheQueueFollowsIt) {
    int closedA = 0;
    PopupConfig a = Config("a");
    a.onCloseCallback = [&] { ++closedA; };
    queue->QueuePopup(std::move(a));
    queue->QueuePopup(Config("queued"));
    // Forcing skips the queue without emptying it. "a" is replaced rather than closed, so its
    // onCloseCallback stays silent, and "queued" waits until the forced popup is closed, however
    // long that takes.
    queue->ForceShowPopup(Config("forced"));
    EXPECT_EQ(shownId(), "forced");
    Run(1.0);
    EXPECT_EQ(shownId(), "forced");
    EXPECT_EQ(closedA, 0);
    EXPECT_EQ(queue->popupQueue.size(), 1u);
    popup()->Close();
    Run(0.15);
    EXPECT_EQ(shownId(), "queued");
}

TEST_F(PopupTest, ClearAndDismissThenABuilderShowsTheNewPopupAfterTheClose) {
    queue->QueuePopup(Config("open"));
    queue->QueuePopup(Config("stale"));
    // Drops "stale" and starts closing "open". The popup is still closing when ShowSuccess
    // follows, so the success config has to wait in the queue for the close to end, and the
    // clearing must not take it along.
    queue->ClearQueueAndDismiss();
    queue->ShowSuccess("Logged in");
    EXPECT_EQ(shownId(), "open");  // closing
    Run(0.15);
    ASSERT_TRUE(shownId());
    // rfind with start position 0 can match only at the beginning, so this tests for a prefix. The
    // rest of the built id is left open.
    EXPECT_EQ(shownId()->rfind("success_", 0), 0u);
    EXPECT_TRUE(queue->popupQueue.empty());
}

TEST_F(PopupTest, JsonPayloadsQueueOnlyRecords) {
    LogCapture log;
    // An empty payload and a JSON null mean that there is nothing to show. Text that is not JSON
    // shows nothing either, but logs an error.
    queue->QueuePopup(std::string_view(""));
    queue->QueuePopup(std::string_view("null"));
    EXPECT_FALSE(queue->IsShowing());
    queue->QueuePopup(std::string_view("<b>not json</b>"));
    EXPECT_FALSE(queue->IsShowing());
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Failed to parse SDUI Popup JSON: "));
    // The unknown key "x" is ignored and does not make the payload fail.
    queue->QueuePopup(
        std::string_view(R"({"id":"srv","template":"warning","content":"Hi","x":1})"));
    EXPECT_EQ(shownId(), "srv");
    EXPECT_EQ(popup()->currentConfig->templateName, "warning");
}

TEST_F(PopupTest, WithoutTemplateOrCanvasTheConfigIsLost) {
    LogCapture log;
    // The name is not registered, and the scene holds no popup to fall back on, because the
    // fixture creates one only through its template.
    queue->popupPrefab = "NoSuchTemplate";
    queue->QueuePopup(Config("a"));
    EXPECT_TRUE(log.Contains(
        LogLevel::Error,
        "PopupPrefab is not assigned to PopupQueueManager and could not be found in scene."));
    queue->popupPrefab = "TestPopup";
    queue->canvasTransform = nullptr;
    queue->QueuePopup(Config("b"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "No Canvas found to instantiate ServerDrivenPopup."));
    EXPECT_FALSE(queue->IsShowing());
    // Neither config was put back after its failure, so setting the template or canvas later would
    // not bring "a" or "b" up.
    EXPECT_TRUE(queue->popupQueue.empty());
}

TEST_F(PopupTest, TheFirstPopupOfTheSceneServesWithoutTemplate) {
    // With no template name the queue has to look for a popup already in the scene. It must find
    // this one although its object is inactive, and use it instead of creating another.
    queue->popupPrefab.clear();
    auto* authored = engine::GameObject::Create("AuthoredPopup");
    authored->AddComponent<ui::CanvasGroup>();
    auto* popupComponent = authored->AddComponent<ServerDrivenPopup>();
    popupComponent->drawer = drawer;
    authored->SetActive(false);
    queue->QueuePopup(Config("a"));
    EXPECT_EQ(popup(), popupComponent);
    // Inactive: closing finishes at once and the next config follows.
    queue->QueuePopup(Config("b"));
    popup()->Close();
    EXPECT_EQ(shownId(), "b");
}

TEST_F(PopupTest, WarningFrontGoesThroughTheQueue) {
    auto* front = engine::GameObject::Create("Warnings")->AddComponent<WarningScreen>();
    engine->Step(0.05);
    ASSERT_EQ(WarningScreen::instance(), front);
    front->ShowWarning("Disconnected from match.");
    ASSERT_TRUE(shownId());
    EXPECT_EQ(shownId()->rfind("warning_", 0), 0u);
    EXPECT_EQ(drawer->buttons.size(), 1u);

    // The warning screen sits on an object of its own and outlives the queue. It then has to cope
    // with a null Instance() by logging the text it could not show.
    engine::Destroy(&queue->gameObject());
    engine->Step(0.05);
    EXPECT_EQ(PopupQueueManager::Instance(), nullptr);
    LogCapture log;
    front->ShowWarning("again", nullptr, true);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "PopupQueueManager.Instance is null! Cannot show warning: again"));
}

TEST_F(PopupTest, SubmitMapsCallbacksAndNavigation) {
    std::vector<platform::TextMap> submitted;
    PopupConfig login = Config("login",
                               "<Input id='email'/><Input id='password'/>"
                               "<Button action='{\"type\":\"submit\",\"payload\":{\"mode\":"
                               "\"login\"}}'>Go</Button>");
    // The callback gets one map: each input's text under its id, and the button's payload entries
    // with "submit_" put before the key, so "mode" arrives as "submit_mode".
    login.onSubmitCallback = [&](const platform::TextMap& map) { submitted.push_back(map); };
    queue->QueuePopup(std::move(login));
    drawer->InputNamed("email")->value = "a@b.c";
    drawer->InputNamed("password")->value = "pw";
    drawer->Click("Go");
    ASSERT_EQ(submitted.size(), 1u);
    platform::TextMap expected;
    expected["email"] = "a@b.c";
    expected["password"] = "pw";
    expected["submit_mode"] = "login";
    EXPECT_EQ(submitted[0], expected);
    EXPECT_TRUE(popup()->IsOpen);  // the callback ran before the close began
    EXPECT_FALSE(drawer->buttons[0]->interactable);
    Run(0.15);
    EXPECT_FALSE(queue->IsShowing());

    int ran = 0;
    struct Case {
        std::string markup;
        int ran;
        std::string log;
    };
    // The config below has two callbacks: index 0 counts and index 1 is an empty function. Index 0
    // therefore runs once, while -1 and 7 are out of range and 1 must not be called. An unknown
    // type, a missing action and a navigation run no callback either, yet all of these clicks
    // close the popup.
    const std::vector<Case> cases = {
        {"<Button action='{\"type\":\"callback\",\"callbackIndex\":0}'>B</Button>", 1, ""},
        {"<Button action='{\"type\":\"callback\",\"callbackIndex\":-1}'>B</Button>", 0, ""},
        {"<Button action='{\"type\":\"callback\",\"callbackIndex\":7}'>B</Button>", 0, ""},
        {"<Button action='{\"type\":\"callback\",\"callbackIndex\":1}'>B</Button>", 0, ""},
        {"<Button action='{\"type\":\"dance\"}'>B</Button>", 0, ""},
        {"<Button>B</Button>", 0, ""},
        {"<Button action='{\"type\":\"navigate\",\"navigationTarget\":\"shop\"}'>B</Button>", 0,
         "Navigation target 'shop' is not supported yet."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].markup);
        ran = 0;
        PopupConfig config = Config("c" + std::to_string(i), cases[i].markup);
        config.callbacks = {[&] { ++ran; }, nullptr};
        queue->QueuePopup(std::move(config));
        // Starts after the popup has opened, so the captured lines come from the click and what
        // follows it.
        LogCapture log;
        drawer->Click("B");
        EXPECT_EQ(ran, cases[i].ran);
        if (!cases[i].log.empty()) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, cases[i].log));
        }
        Run(0.15);
        EXPECT_FALSE(queue->IsShowing());
    }
}

TEST_F(PopupTest, TextInputLeftEmptyHandsOverAnEmptyText) {
    std::vector<std::string> texts;
    queue->ShowTextInput("Name?", [&](const std::string& text) { texts.push_back(text); });
    drawer->Click("Submit");
    // One empty string, not an empty list: the callback must run once even though nothing was
    // typed.
    EXPECT_EQ(texts, std::vector<std::string>{""});
}

TEST_F(PopupTest, FailedContentGetsOneFailureTextAndAWayOut) {
    LogCapture log;
    // A bare "&" is not well-formed XML. The popup then draws two elements, the failure text and a
    // Close button, so the user is not left with a popup that cannot be closed.
    queue->QueuePopup(Config("broken", "Tom & Jerry"));
    EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, "Error parsing SDUI content XML: "));
    ASSERT_EQ(drawer->drawn.size(), 2u);
    EXPECT_EQ(drawer->drawn[0].text.rfind("Failed to render content: ", 0), 0u);
    drawer->Click("Close");
    Run(0.15);
    EXPECT_FALSE(queue->IsShowing());
}

TEST_F(PopupTest, TransitionsAtFixedTimes) {
    queue->QueuePopup(Config("a"));
    auto& content = *popup()->contentContainer;
    auto radius = [&] { return popup()->blurMaterialInstance->GetFloat("_CircleRadius"); };
    EXPECT_NEAR(content.localScale().x, OpenFrame(0.05f).scale, 1e-5f);  // the first step
    engine->Step(0.05);
    EXPECT_NEAR(content.localScale().x, OpenFrame(0.10f).scale, 1e-5f);
    // The radius grows evenly to 1.5 over 0.5 s, which gives 1.5 * 0.1 / 0.5 = 0.3 here.
    EXPECT_NEAR(radius(), 0.3f, 1e-5f);
    Run(0.45);
    EXPECT_FLOAT_EQ(content.localScale().x, 1.0f);
    EXPECT_FLOAT_EQ(radius(), 1.5f);
    EXPECT_FALSE(popup()->transitionCoroutine);

    popup()->Close();
    // The close starts from the values reached so far, radius 1.5 and scale 1.0, and takes its
    // first 0.05 s step inside Close() itself.
    EXPECT_NEAR(content.localScale().x, CloseFrame({1.5f, 1.0f}, 0.05f).scale, 1e-5f);
    EXPECT_TRUE(popup()->IsOpen);
    engine->Step(0.05);
    // The close lasts 0.12 s, so at 0.10 s the radius is 1.5 * (1 - 0.1 / 0.12) = 0.25.
    EXPECT_NEAR(radius(), 1.5f * (1.0f - 0.1f / 0.12f), 1e-5f);
    engine->Step(0.05);  // 0.15 s: cut to the end, finished in the next frame
    EXPECT_FLOAT_EQ(content.localScale().x, 0.0f);
    EXPECT_TRUE(popup()->IsOpen);
    engine->Step(0.05);
    EXPECT_FALSE(popup()->IsOpen);
    EXPECT_FALSE(popup()->visible());
}

TEST_F(PopupTest, ShowDuringACloseCutsItShort) {
    int closed = 0;
    PopupConfig a = Config("a");
    a.onCloseCallback = [&] { ++closed; };
    queue->QueuePopup(std::move(a));
    Run(0.5);
    popup()->Close();
    // The close of "a" has begun but not ended. If it went on beside the new popup, it would run
    // the callback of "a" and hide "b", so the last second checks that neither happens.
    queue->ForceShowPopup(Config("b"));
    Run(1.0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(shownId(), "b");
    EXPECT_TRUE(popup()->visible());
}

}  // namespace
}  // namespace zoo::sdui::testing
