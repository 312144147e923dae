/*
 * Exercises the tutorial manager, which builds a stage's template under a parent object and
 * replaces the stage before it. The fixture registers two templates, a plain one and a story that
 * asks the backend for the next stage, and adds the loading overlay the story raises while it
 * waits. The backend's answer moves the tutorial on, ends it, or leaves the story stalled with its
 * actions on show. Tests read the result from the parent's children and the number of tutorial
 * calls, which is never reset within a test.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "frontend/tutorial_element.h"
#include "frontend/tutorial_manager.h"
#include "frontend_fixture.h"
#include "presentation/loading_screen.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/text.h"

namespace zoo::frontend {
namespace {

using testing::Fault;
using testing::Json;
using testing::kCaseName;
using testing::LogCapture;
using testing::LogLevel;
using testing::Reply;

/// A tutorial manager with two stage templates and a loading overlay.
class TutorialTest : public testing::FrontendTest {
  protected:
    TutorialTest() {
        engine::Templates::Register("set_username", [](engine::GameObject& root) {
            root.AddComponent<ui::RectTransform>();
            root.AddComponent<TutorialElement>();
        });
        engine::Templates::Register("story_1", [](engine::GameObject& root) {
            auto* rect = root.AddComponent<ui::RectTransform>();
            auto* actions = ui::CreateUiObject("StalledActions", rect);
            // The stalled actions start hidden, so seeing them later means that the story itself
            // switched them on.
            actions->gameObject().SetActive(false);
            root.AddComponent<Story1Element>()->stalledActions = &actions->gameObject();
        });
        auto* overlayObject = ui::CreateUiObject("Loading", canvas);
        overlayObject->gameObject().AddComponent<ui::CanvasGroup>();
        ui::CreateUiObject("Message", overlayObject)->gameObject().AddComponent<ui::Text>();
        auto* cancel = ui::CreateUiObject("Cancel", overlayObject);
        cancel->gameObject().AddComponent<ui::Image>();
        cancel->gameObject().AddComponent<ui::Button>();
        // Goes on last, once the group, the message and the cancel button it works with exist.
        overlay = overlayObject->gameObject().AddComponent<presentation::LoadingScreen>();
        stageParent = ui::CreateUiObject("Stages", canvas);

        auto* object = engine::GameObject::Create("Tutorial");
        // Inactive until the stage names and the parent are set, so the manager does not wake up
        // half configured. The names must match the registered templates.
        object->SetActive(false);
        tutorial = object->AddComponent<TutorialManager>();
        tutorial->prefabEntries = {"set_username", "story_1"};
        tutorial->uiParent = &stageParent->transform();
        object->SetActive(true);
        Frame();
    }
    ~TutorialTest() override {
        engine.reset();  // the persistent manager goes with the engine
    }

    /// Names of the stage objects now under the parent (destroys are carried out first).
    std::vector<std::string> Shown() {
        Frame();
        std::vector<std::string> names;
        for (auto& child : stageParent->gameObject().childObjects()) names.push_back(child->name());
        return names;
    }
    std::size_t TutorialCalls() const {
        return standIn.RequestsTo("/functions/v1/tutorial").size();
    }

    presentation::LoadingScreen* overlay = nullptr;
    ui::RectTransform* stageParent = nullptr;
    TutorialManager* tutorial = nullptr;
};

TEST_F(TutorialTest, AStageShowsItsTemplateUnderTheParentAndReplacesTheLastOne) {
    EXPECT_EQ(TutorialManager::Instance(), tutorial);
    tutorial->StartTutorialFlow("set_username");
    EXPECT_EQ(tutorial->currentStage, "set_username");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"set_username(Clone)"}));
    ASSERT_TRUE(tutorial->currentActiveElement);
    EXPECT_EQ(tutorial->currentActiveElement->manager.get(), tutorial);

    // Kept only to compare addresses; the object behind it is replaced by the next call and must
    // not be used afterwards.
    auto* first = tutorial->currentActiveElement.get();
    tutorial->StartTutorialFlow("set_username");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"set_username(Clone)"}));
    EXPECT_NE(tutorial->currentActiveElement.get(), first) << "the same stage is built anew";
}

struct EndCase {
    const char* name;
    const char* stage;
};
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class TutorialEndTest : public TutorialTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TutorialEndTest, CompletedOrEmptyRemovesTheElement) {
    // A stage has to be on show first, otherwise an empty parent would prove nothing about
    // removal.
    tutorial->ShowStagePrefab("set_username");
    ASSERT_EQ(Shown().size(), 1u);
    tutorial->ShowStagePrefab(GetParam().stage);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(tutorial->currentActiveElement);
}

INSTANTIATE_TEST_SUITE_P(Ends, TutorialEndTest,
                         ::testing::Values(EndCase{"Completed", "completed"}, EndCase{"Empty", ""}),
                         kCaseName);

// The previous stage is taken down even though the new one cannot be built, so the player is not
// left with a stage that no longer applies.
TEST_F(TutorialTest, AnUnknownStageIsLoggedAndShowsNothing) {
    tutorial->ShowStagePrefab("set_username");
    LogCapture log;
    tutorial->ShowStagePrefab("pick_a_pet");
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Prefab not found for tutorial stage: pick_a_pet"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(TutorialTest, ASecondManagerRemovesItself) {
    auto* second = engine::GameObject::Create("Tutorial2");
    second->AddComponent<TutorialManager>();
    Frame();
    EXPECT_EQ(TutorialManager::Instance(), tutorial);
    EXPECT_EQ(engine::GameObject::Find("Tutorial2"), nullptr);
}

TEST_F(TutorialTest, TheStoryAsksHalfASecondLaterAndAFinishedTutorialLeavesNothing) {
    SignIn();
    tutorial->ShowStagePrefab("story_1");
    Run(0.4);
    EXPECT_EQ(TutorialCalls(), 0u);
    FramesUntil([&] { return TutorialCalls() == 1; });
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/tutorial")[0].body, "{}");
    EXPECT_GT(overlay->GetComponent<ui::CanvasGroup>()->alpha, 0.0f) << "the overlay fades in";
    FramesUntil([&] { return !tutorial->currentActiveElement; });
    EXPECT_TRUE(Shown().empty());
    // The overlay fades out over time, so its alpha is read only after a pause.
    Run(0.3);
    EXPECT_EQ(overlay->GetComponent<ui::CanvasGroup>()->alpha, 0.0f);
}

TEST_F(TutorialTest, TheStoryShowsTheStageTheBackendNames) {
    standIn.SetFunctionReply("tutorial", Reply::Json(200, Json{{"next_stage", "set_username"}}));
    tutorial->ShowStagePrefab("story_1");
    SettleAfter("/functions/v1/tutorial", 1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"set_username(Clone)"}));
}

struct StoryReplyCase {
    const char* name;
    int status;
    const char* body;
    const char* logged;  // nullptr: no error line
};
void PrintTo(const StoryReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class TutorialStoryReplyTest : public TutorialTest,
                               public ::testing::WithParamInterface<StoryReplyCase> {
  protected:
    Story1Element* Story() const {
        // Null when no stage is active or when the active one is not a story, which
        // StalledActionsShown relies on once the story has been replaced.
        return dynamic_cast<Story1Element*>(tutorial->currentActiveElement.get());
    }
    bool StalledActionsShown() const {
        return Story() && Story()->stalledActions && Story()->stalledActions->activeSelf();
    }
    /// The story after the reply of the case, with its overlay gone.
    void StallWithTheCasesReply() {
        const StoryReplyCase& c = GetParam();
        // Set before the story appears, because it asks by itself soon after being shown.
        standIn.SetFunctionReply("tutorial", Reply::Text(c.status, c.body));
        tutorial->ShowStagePrefab("story_1");
        LogCapture log;
        ASSERT_FALSE(StalledActionsShown()) << "nothing to press before the backend answers";
        SettleAfter("/functions/v1/tutorial", 1);
        Run(0.3);
        // A reply that names no next stage leaves the story where it is, neither removed nor
        // rebuilt as something else.
        EXPECT_EQ(Shown(), (std::vector<std::string>{"story_1(Clone)"}));
        EXPECT_EQ(overlay->GetComponent<ui::CanvasGroup>()->alpha, 0.0f);
        if (c.logged)
            EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, c.logged));
        else
            EXPECT_FALSE(log.ContainsSubstring(LogLevel::Error, ""));
        EXPECT_EQ(TutorialCalls(), 1u) << "no retry by itself";
    }
};

TEST_P(TutorialStoryReplyTest, AStalledStoryOffersToTryAgainAndTheNextAnswerMovesOn) {
    // The helper's ASSERTs end only the helper, so this wrapper stops the test too if the story
    // did not stall as expected.
    ASSERT_NO_FATAL_FAILURE(StallWithTheCasesReply());
    ASSERT_TRUE(StalledActionsShown());
    standIn.SetFunctionReply("tutorial", Reply::Json(200, Json{{"next_stage", "completed"}}));
    Story()->TryAgain();
    // With the first ask still open, the second press must be ignored. The final total of two is
    // therefore the original call plus one retry.
    Story()->TryAgain();  // one ask at a time
    EXPECT_FALSE(StalledActionsShown()) << "hidden while it asks";
    SettleAfter("/functions/v1/tutorial", 2);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(TutorialCalls(), 2u);
}

// Putting the story off removes it without telling the backend, so the call count stays at one.
// Starting the flow with the same stage, as a later profile load would, builds the story again.
TEST_P(TutorialStoryReplyTest, AStalledStoryCanBePutOffUntilTheNextProfileLoad) {
    ASSERT_NO_FATAL_FAILURE(StallWithTheCasesReply());
    ASSERT_TRUE(StalledActionsShown());
    Story()->Later();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(TutorialCalls(), 1u);
    tutorial->StartTutorialFlow("story_1");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"story_1(Clone)"}));
}

// Each reply stalls the story, but not each is an error. A failed status is logged with the error
// text from its body, and an array is logged as the wrong kind of JSON. An empty body or an object
// without next_stage stalls silently, even when another key says "completed".
INSTANTIATE_TEST_SUITE_P(
    Replies, TutorialStoryReplyTest,
    ::testing::Values(StoryReplyCase{"ServerError", 500, "{\"error\":\"down\"}",
                                     "story_1 function failed: status 500: error \"down\""},
                      StoryReplyCase{"EmptyReply", 200, "", nullptr},
                      StoryReplyCase{"NoNextStage", 200, "{}", nullptr},
                      StoryReplyCase{"OtherKeysOnly", 200, "{\"stage\":\"completed\"}", nullptr},
                      StoryReplyCase{"NotAnObject", 200, "[1,2]",
                                     "story_1 reply is not a JSON object"}),
    kCaseName);

}  // namespace
}  // namespace zoo::frontend
