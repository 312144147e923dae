#include <unistd.h>

#include <filesystem>

#include "backend/supabase_functions.h"
#include "platform/http_client.h"
#include "platform/preferences.h"
#include "real_wait.h"
#include "sdui/warning_screen.h"
#include "sdui_fixture.h"
#include "standin/stand_in.h"

namespace zoo::sdui::testing {
namespace {

using standin::Fault;
using standin::Reply;
using Json = platform::Json;

/// A popup queue beside a backend root that talks to a fresh stand-in.
class PopupBackendTest : public PopupTest {
  protected:
    // The process id in the file name keeps test processes that run side by side from sharing
    // preferences.
    PopupBackendTest()
        : prefsFile(std::filesystem::temp_directory_path() /
                    ("zoo-sdui-" + std::to_string(::getpid()) + ".json")) {
        preferences = std::make_unique<platform::Preferences>(prefsFile);
        supabase = engine::GameObject::Create("SupabaseRoot")->AddComponent<backend::Supabase>();
        supabase->supabaseUrl = standIn.BaseUrl();
        supabase->supabaseAnonKey = standIn.Options().anonKey;
        supabase->UseStorage(*preferences, nullptr);
        warnings = engine::GameObject::Create("Warnings")->AddComponent<WarningScreen>();
        // The hook is shared by the whole process and captures this fixture, so the destructor has
        // to clear it.
        ConnectionFailedPopupPrompt::ReturnToTitleHook() = [this] { ++returnedToTitle; };
        engine->Step(0.016);
    }

    ~PopupBackendTest() override {
        ConnectionFailedPopupPrompt::ReturnToTitleHook() = nullptr;
        engine.reset();
        std::filesystem::remove(prefsFile);
    }

    // One engine frame, then a bounded wait for HTTP activity, so that a loop of frames leaves the
    // reply time to arrive instead of spinning.
    void Frame() {
        engine->Step(0.016);
        platform::HttpClient::Shared().WaitForActivity(5);
    }

    /// Frames until the condition holds; the bound is wall time, as the replies come from the
    /// stand-in's thread.
    template <class Pred>
    bool FramesUntil(Pred done) {
        return PollUntil(done, [this] { Frame(); });
    }

    // For popups whose ids end in a generated part. Searching from position 0 accepts a match at
    // the start alone: "warning_7" has the prefix "warning_", "my_warning_7" does not. False when
    // no popup is shown.
    bool ShowsPrefix(const std::string& prefix) {
        auto id = shownId();
        return id && id->rfind(prefix, 0) == 0;
    }

    // The payload is pasted in unescaped, so it must be valid JSON without single quotes, which
    // would end the attribute. ("shop", "{}") gives the action
    // {"type":"invoke_function","functionName":"shop","payload":{}}.
    static std::string InvokeButton(const std::string& functionName, const std::string& payload) {
        return "<Button action='{\"type\":\"invoke_function\",\"functionName\":\"" + functionName +
               "\",\"payload\":" + payload + "}'>Buy</Button>";
    }

    standin::StandIn standIn;
    std::filesystem::path prefsFile;
    std::unique_ptr<platform::Preferences> preferences;
    backend::Supabase* supabase = nullptr;
    WarningScreen* warnings = nullptr;
    int returnedToTitle = 0;
};

TEST_F(PopupBackendTest, EdgeFunctionReplyFollowsTheSenderAndRaisesTheEvent) {
    // The function's reply is itself a popup config, which the client queues.
    standIn.SetFunctionReply(
        "shop",
        Reply::Json(200, Json{{"id", "bought"}, {"template", "success"}, {"content", "Done"}}));
    int executed = 0;
    auto token = ServerDrivenPopup::OnActionExecuted().Subscribe(
        [&](const ActionPayload& action) { executed += action.functionName == "shop"; });
    queue->QueuePopup(
        Config("offer",
               "<Input id='code'/>" + InvokeButton("shop", R"({"promo":"$inputs.code","n":"1"})")));
    drawer->InputNamed("code")->value = "SPRING";
    drawer->Click("Buy");
    EXPECT_TRUE(popup()->IsOpen);
    // While the call runs the sender stays open but takes no input; the single request counted
    // below fits that.
    EXPECT_FALSE(popup()->interactable());
    ASSERT_TRUE(FramesUntil([&] { return shownId() == "bought"; }));
    EXPECT_EQ(executed, 1);
    auto calls = standIn.RequestsTo("/functions/v1/shop");
    ASSERT_EQ(calls.size(), 1u);
    // "$inputs.code" was replaced by the text of the field with that id, "SPRING"; the plain value
    // "1" went through as it was.
    EXPECT_EQ(calls[0].Json(), (Json{{"promo", "SPRING"}, {"n", "1"}}));
    // The event is static and the callback refers to a local variable, so the subscription must
    // end before the test does.
    ServerDrivenPopup::OnActionExecuted().Unsubscribe(token);
}

TEST_F(PopupBackendTest, RepliesWithoutIdOrWithTheSendersIdAreNotShown) {
    for (const Json& reply :
         {Json{{"content", "no id"}}, Json{{"id", "offer"}, {"content", "same"}}}) {
        SCOPED_TRACE(reply.dump());
        standIn.SetFunctionReply("shop", Reply::Json(200, reply));
        queue->QueuePopup(Config("offer", InvokeButton("shop", "{}")));
        drawer->Click("Buy");
        ASSERT_TRUE(FramesUntil([&] { return !queue->IsShowing(); }));
        // One more frame, to catch a popup that would come up just after the sender has closed.
        Frame();
        EXPECT_FALSE(queue->IsShowing());
    }
}

TEST_F(PopupBackendTest, FailedOrRefusedCallsWarnWithTheError) {
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::JsonReply(500, {{"error", "down"}}));
    struct Case {
        std::string functionName;
        std::string error;
        std::string logged;  // of a reply, only its status and error
    };
    // For "shop" the popup shows the raw reply body while the log has the status and the error
    // field. For a refused name both carry the same sentence.
    const std::vector<Case> cases = {
        {"shop", R"({"error":"down"})", R"(status 500: error "down")"},
        {"..", "Refused the edge function name '..'", "Refused the edge function name '..'"},
        {"", "Refused the edge function name ''", "Refused the edge function name ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.functionName);
        // Requests are counted per case: one for "shop", none for a name refused before anything
        // is sent.
        standIn.ClearRequests();
        LogCapture log;
        queue->QueuePopup(Config("offer", InvokeButton(c.functionName, "{}")));
        drawer->Click("Buy");
        ASSERT_TRUE(FramesUntil([&] { return ShowsPrefix("warning_"); }));
        EXPECT_TRUE(
            log.Contains(LogLevel::Error, "SDUI Edge Function invocation failed: " + c.logged));
        EXPECT_NE(popup()->currentConfig->content->find(c.error), std::string::npos);
        EXPECT_EQ(standIn.RequestCount(), c.functionName == "shop" ? 1u : 0u);
        drawer->Click("OK");
        // The next case clicks its own popup right after queueing it, so this warning must be gone
        // by then.
        ASSERT_TRUE(FramesUntil([&] { return !queue->IsShowing(); }));
    }
}

TEST_F(PopupBackendTest, AForcedPopupShownDuringTheCallIsNotClosedByItsEnd) {
    standIn.SetFunctionReply("shop", Reply::Json(200, Json{{"id", "bought"}, {"content", "Done"}}));
    // Holds back the reply set above, so the call is still running when the other popup is forced
    // in.
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::Delayed(100));
    queue->QueuePopup(Config("offer", InvokeButton("shop", "{}")));
    drawer->Click("Buy");
    // No frame runs between the click and this line, so the reply cannot be handled first.
    queue->ForceShowPopup(Config("urgent"));
    ASSERT_TRUE(FramesUntil([&] { return queue->popupQueue.size() == 1; }));
    // Gives the finished call a second of engine time in which it could wrongly close the popup
    // now showing; the reply's popup must stay queued behind it.
    Run(1.0);
    EXPECT_EQ(shownId(), "urgent");
    EXPECT_EQ(queue->popupQueue.front().id, "bought");
}

TEST_F(PopupBackendTest, ConnectionPopupRetriesOrReturnsToTitle) {
    // Two requests are dropped and the third gets through: the first call and the first retry each
    // bring up a popup, and the second retry succeeds.
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::DropConnection(), 2);
    auto call = supabase->Functions().Invoke("shop");
    ASSERT_TRUE(FramesUntil([&] { return ShowsPrefix("connection_failed_"); }));
    // Both popups share the prefix, so the id is kept to tell the second from the first, which may
    // still be showing for some frames.
    std::string firstId = *shownId();
    EXPECT_EQ(popup()->currentConfig->templateName, "connection_failed");
    drawer->Click("Retry");
    ASSERT_TRUE(
        FramesUntil([&] { return ShowsPrefix("connection_failed_") && *shownId() != firstId; }));
    drawer->Click("Retry");
    ASSERT_TRUE(FramesUntil([&] { return call.IsCompleted(); }));
    EXPECT_TRUE(call.Result().Success());
    EXPECT_EQ(returnedToTitle, 0);

    ASSERT_TRUE(FramesUntil([&] { return !queue->IsShowing(); }));  // the close transition

    // A second lost request puts up a new popup; one choice answers both.
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::DropConnection());
    // This fault has no count and holds for both calls. The second is sent while the first still
    // waits on its popup; one click then fails both, and the title hook runs once, not twice.
    auto first = supabase->Functions().Invoke("shop");
    ASSERT_TRUE(FramesUntil([&] { return ShowsPrefix("connection_failed_"); }));
    std::string waitingId = *shownId();
    auto second = supabase->Functions().Invoke("shop");
    ASSERT_TRUE(
        FramesUntil([&] { return ShowsPrefix("connection_failed_") && *shownId() != waitingId; }));
    drawer->Click("Return to title screen");
    ASSERT_TRUE(FramesUntil([&] { return first.IsCompleted() && second.IsCompleted(); }));
    EXPECT_FALSE(first.Result().Success());
    EXPECT_FALSE(second.Result().Success());
    EXPECT_EQ(returnedToTitle, 1);
}

// However the popup is lost, the request must end as if the player had chosen the title screen: it
// fails, and the hook runs once.
TEST_F(PopupBackendTest, ARequestNeverWaitsOnAConnectionPopupThatIsGone) {
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::DropConnection());
    struct Case {
        const char* name;
        std::function<void()> lose;
    };
    // "destroyed" has to come last, as it takes away the queue that the other cases use.
    const std::vector<Case> cases = {
        {"replaced", [&] { queue->ForceShowPopup(Config("other")); }},
        {"dismissed", [&] { queue->ClearQueueAndDismiss(); }},
        {"destroyed", [&] { engine::Destroy(&queue->gameObject()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        returnedToTitle = 0;
        auto call = supabase->Functions().Invoke("shop");
        ASSERT_TRUE(FramesUntil([&] { return ShowsPrefix("connection_failed_"); }));
        c.lose();
        ASSERT_TRUE(FramesUntil([&] { return call.IsCompleted(); }));
        EXPECT_FALSE(call.Result().Success());
        EXPECT_EQ(returnedToTitle, 1);
        // Asks for the live instance because the last case has destroyed the object that queue
        // points to. A popup left showing, such as "other", would keep the next case's connection
        // popup waiting.
        if (PopupQueueManager* live = PopupQueueManager::Instance(); live && live->IsShowing()) {
            live->ClearQueueAndDismiss();
            Run(0.2);
        }
    }
}

TEST_F(PopupBackendTest, ARequestNeverWaitsOnAConnectionPopupThatCannotBeShown) {
    standIn.AddFault({"POST", "/functions/v1/shop"}, Fault::DropConnection());
    // With no such template the popup cannot be built, so there is no button to click and the call
    // has to complete by itself.
    queue->popupPrefab = "NoSuchTemplate";
    auto call = supabase->Functions().Invoke("shop");
    ASSERT_TRUE(FramesUntil([&] { return call.IsCompleted(); }));
    EXPECT_FALSE(call.Result().Success());
    EXPECT_EQ(returnedToTitle, 1);
}

}  // namespace
}  // namespace zoo::sdui::testing
