#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/game_object.h"
#include "frontend/main_menu_manager.h"
#include "frontend/shop_manager.h"
#include "frontend_fixture.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/sdui_fixture.h"
#include "sdui/sdui_renderer.h"
#include "sdui/server_driven_popup.h"

namespace zoo::frontend {
namespace {

using sdui::testing::RecordingDrawer;
using testing::Fault;
using testing::Json;
using testing::LogCapture;
using testing::LogLevel;
using testing::Reply;

constexpr const char* kShopPath = "/functions/v1/shop";

// The arguments are spliced into the markup unescaped, so they must hold no quotes.
// BuyButton("buy", "gems") gives a button labelled "Buy gems" whose action calls the function buy
// with the payload {"item":"gems"}.
std::string BuyButton(const std::string& function, const std::string& item) {
    return "<Button action='{\"type\":\"invoke_function\",\"functionName\":\"" + function +
           "\",\"payload\":{\"item\":\"" + item + "\"}}'>Buy " + item + "</Button>";
}

/// Clicks the drawn button that buys the item.
void ClickItem(RecordingDrawer& drawer, const std::string& item) {
    for (auto& button : drawer.buttons) {
        if (!button->action) continue;
        auto found = button->action->payload.find("item");
        if (found == button->action->payload.end() || found->second != item) continue;
        // Copied out before the call, so the handler stays alive even if the click redraws the
        // page and empties the list it came from.
        auto handler = button->onClick;
        return handler(button->action);
    }
    ADD_FAILURE() << "no button buys " << item;
}

/// A shop screen drawing with a recording drawer, a popup queue, and a main menu that only
/// loads profiles (its start-up step never runs).
class ShopTest : public testing::FrontendTest {
  protected:
    ShopTest() {
        drawer = std::make_shared<RecordingDrawer>();
        // Captured by value, so the template shares ownership of the drawer and does not reach it
        // through the fixture.
        auto sharedDrawer = drawer;
        engine::Templates::Register("Test/ShopPopup", [sharedDrawer](engine::GameObject& root) {
            auto* popup = root.AddComponent<sdui::ServerDrivenPopup>();
            popup->drawer = sharedDrawer;
            popup->contentContainer =
                &engine::GameObject::Create("Content", &root.transform())->transform();
            popup->blurMaterial = std::make_shared<sdui::PopupMaterial>();
        });
        queue = engine::GameObject::Create("Queue")->AddComponent<sdui::PopupQueueManager>();
        queue->popupPrefab = "Test/ShopPopup";
        queue->canvasTransform = &canvas->transform();
        menu = engine::GameObject::Create("Menu")->AddComponent<MainMenuManager>();
        menu->SetEnabled(false);
    }

    /// The shop screen; its first frame is run.
    ShopManager* MakeShop() {
        auto* screen = ui::CreateUiObject("ShopScreen", canvas);
        // Kept inactive while the parts are added, so the shop is first enabled with its renderer
        // and drawer in place. Activating it and then running a frame gives the two moments at
        // which a signed-in shop fetches.
        screen->gameObject().SetActive(false);
        pageDrawer = std::make_shared<RecordingDrawer>();
        auto* renderer = screen->gameObject().AddComponent<sdui::SDUIRenderer>();
        renderer->drawer = pageDrawer;
        auto* shop = screen->gameObject().AddComponent<ShopManager>();
        screen->gameObject().SetActive(true);
        Frame();
        return shop;
    }
    std::size_t ShopCalls() const { return standIn.RequestsTo(kShopPath).size(); }
    // The argument is the total to wait for, not the number of further calls: after two start-up
    // fetches, one more is awaited with SettleShop(3).
    void SettleShop(std::size_t calls) { SettleAfter(kShopPath, calls); }

    std::shared_ptr<RecordingDrawer> drawer, pageDrawer;
    sdui::PopupQueueManager* queue = nullptr;
    MainMenuManager* menu = nullptr;
};

TEST_F(ShopTest, SignedInAtStartTheShopIsFetchedOnEnableAndOnItsFirstFrame) {
    SignIn();
    MakeShop();
    SettleShop(2);
    EXPECT_EQ(ShopCalls(), 2u);
    EXPECT_EQ(standIn.RequestsTo(kShopPath)[0].body, "{}");
    EXPECT_FALSE(pageDrawer->buttons.empty()) << "the stand-in's page is drawn";
}

TEST_F(ShopTest, SignedOutNothingIsFetchedUntilASignIn) {
    MakeShop();
    Run(0.3);
    EXPECT_EQ(ShopCalls(), 0u);
    SignIn();
    SettleShop(1);
    EXPECT_EQ(ShopCalls(), 1u);
    // The page may have been cleared while it was drawn after the sign-in, so the sign-out is
    // judged by a change in this count, not by zero.
    std::size_t before = pageDrawer->clears;
    supabase->Auth().SignOut();
    Run(0.3);
    EXPECT_EQ(ShopCalls(), 1u) << "a sign-out neither fetches";
    EXPECT_EQ(pageDrawer->clears, before) << "nor clears the page";
}

// One click sets off a chain: the buy call returns a popup that is queued, the profile is read
// again and announced, and the shop is fetched twice, once directly and once in answer to the
// announcement.
TEST_F(ShopTest, APurchaseQueuesTheReplyReloadsTheProfileAndFetchesTwice) {
    auto player = SignIn();
    standIn.SetFunctionReply(
        "shop", Reply::Json(200, Json{{"id", "shop"}, {"content", BuyButton("buy", "gems")}}));
    standIn.SetFunctionReply("buy",
                             Reply::Json(200, Json{{"id", "bought"}, {"content", "Thanks!"}}));
    MakeShop();
    SettleShop(2);
    // Drops the two start-up fetches from the record; otherwise the SettleShop(2) after the click
    // would be met at once.
    standIn.ClearRequests();
    int announced = 0;
    auto token = MainMenuManager::OnLocalProfileFetched().Subscribe([&](auto&) { ++announced; });
    ClickItem(*pageDrawer, "gems");
    SettleShop(2);
    ASSERT_EQ(standIn.RequestsTo("/functions/v1/buy").size(), 1u);
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/buy")[0].Json(), (Json{{"item", "gems"}}));
    EXPECT_EQ(queue->OpenPopupId(), std::optional<std::string>("bought"));
    EXPECT_EQ(announced, 1) << "the profile was read again";
    EXPECT_EQ(ShopCalls(), 2u) << "directly and on the profile's announcement";
    // The event is reached through a static accessor and the handler refers to a local counter, so
    // it must be removed before the test returns.
    MainMenuManager::OnLocalProfileFetched().Unsubscribe(token);
}

TEST_F(ShopTest, ADoubleTapBuysOnce) {
    SignIn();
    standIn.SetFunctionReply("shop", Reply::Json(200, Json{{"content", BuyButton("buy", "x")}}));
    standIn.SetFunctionReply("buy", Reply::Json(200, Json{{"id", "bought"}, {"content", "ok"}}));
    // Holds the first purchase open long enough for the later clicks to arrive while it is still
    // pending.
    standIn.AddFault({"POST", "/functions/v1/buy"}, Fault::Delayed(200));
    MakeShop();
    SettleShop(2);
    ClickItem(*pageDrawer, "x");
    ClickItem(*pageDrawer, "x");
    Frame();
    // The first two clicks fall within one frame and this one comes a frame later, so the guard
    // has to last as long as the request, not just until the next frame.
    ClickItem(*pageDrawer, "x");
    ASSERT_TRUE(
        FramesUntil([&] { return queue->OpenPopupId() == std::optional<std::string>("bought"); }));
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/buy").size(), 1u);
    ClickItem(*pageDrawer, "x");
    SettleAfter("/functions/v1/buy", 2);
    EXPECT_EQ(standIn.RequestsTo("/functions/v1/buy").size(), 2u) << "once done it buys again";
}

struct ActionReplyCase {
    const char* name;
    Reply reply;
    const char* logged;  // nullptr: no error line
    bool warns;
};
// GoogleTest calls this to print the parameter; without it a failing case would be shown as raw
// bytes.
void PrintTo(const ActionReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ShopActionReplyTest : public ShopTest,
                            public ::testing::WithParamInterface<ActionReplyCase> {};

TEST_P(ShopActionReplyTest, WhatAnActionsReplyShows) {
    const ActionReplyCase& c = GetParam();
    SignIn();
    standIn.SetFunctionReply("shop", Reply::Json(200, Json{{"content", BuyButton("buy", "x")}}));
    standIn.SetFunctionReply("buy", c.reply);
    MakeShop();
    SettleShop(2);
    // Starts after the page has settled, so lines logged while the shop was starting cannot affect
    // the result.
    LogCapture log;
    ClickItem(*pageDrawer, "x");
    SettleAfter("/functions/v1/buy", 1);
    Run(0.2);
    // An empty substring is found in every line, so the second branch demands that no error was
    // logged at all.
    if (c.logged)
        EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, c.logged));
    else
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Error, ""));
    EXPECT_EQ(queue->IsShowing(), c.warns);
}

// The three replies separate logging from showing: an empty one does neither, an unreadable one is
// only logged, and a refusal is logged and also opens a popup. The refusal's log line gives the
// size of the text, 15 bytes for "Not enough gems", and not the text itself.
INSTANTIATE_TEST_SUITE_P(
    Replies, ShopActionReplyTest,
    ::testing::Values(
        ActionReplyCase{"EmptyQueuesNothing", Reply::Text(200, ""), nullptr, false},
        ActionReplyCase{"NotJson", Reply::Text(200, "<html>"),
                        "Failed to parse SDUI Popup JSON: ", false},
        ActionReplyCase{"Refused", Reply::Text(402, "Not enough gems"),
                        "[ShopManager] Action buy failed: status 402, a reply of 15 bytes", true}),
    testing::kCaseName);

// Each action lacks one of the two things a call needs: the first has a function name but another
// type, the second has the right type but an empty name.
TEST_F(ShopTest, OnlyInvokeFunctionActionsCallTheBackend) {
    SignIn();
    ShopManager* shop = MakeShop();
    SettleShop(2);
    standIn.ClearRequests();
    sdui::ActionPayload action;
    action.type = "navigate";
    action.functionName = "buy";
    shop->HandleActionTriggered(action);
    action.type = "invoke_function";
    action.functionName.clear();
    shop->HandleActionTriggered(action);
    // Leaves time for a wrongly sent request to arrive before the count is taken.
    Run(0.3);
    EXPECT_EQ(standIn.RequestCount(), 0u);
}

struct FetchFailureCase {
    const char* name;
    Reply reply;
    const char* logged;
};
void PrintTo(const FetchFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ShopFetchFailureTest : public ShopTest,
                             public ::testing::WithParamInterface<FetchFailureCase> {};

// The page is drawn once from a good reply, then fetched again with a bad one. An unchanged clear
// count shows that the reply is judged before the old page is touched.
TEST_P(ShopFetchFailureTest, AFailedFetchKeepsThePage) {
    SignIn();
    MakeShop();
    SettleShop(2);
    ASSERT_FALSE(pageDrawer->buttons.empty());
    std::size_t clears = pageDrawer->clears;
    standIn.SetFunctionReply("shop", GetParam().reply);
    LogCapture log;
    ShopManager::Instance()->FetchAndRenderShop();
    SettleShop(3);
    EXPECT_EQ(pageDrawer->clears, clears);
    if (GetParam().logged)
        EXPECT_TRUE(log.ContainsSubstring(LogLevel::Error, GetParam().logged));
    else
        EXPECT_FALSE(log.ContainsSubstring(LogLevel::Error, ""));
}

// A reply that parses but has no content is passed over silently, while a bad status or unreadable
// text is logged. "down" accounts for the 4 bytes in the expected line.
INSTANTIATE_TEST_SUITE_P(
    Failures, ShopFetchFailureTest,
    ::testing::Values(
        FetchFailureCase{"ServerError", Reply::Text(500, "down"),
                         "[ShopManager] Failed to fetch shop: status 500, a reply of 4 bytes"},
        FetchFailureCase{"NotJson", Reply::Text(200, "<html>"),
                         "[ShopManager] Error parsing shop XML: "},
        FetchFailureCase{"NoContent", Reply::Json(200, Json{{"id", "shop"}}), nullptr}),
    testing::kCaseName);

TEST_F(ShopTest, APopupsActionReloadsTheProfileAndTheShop) {
    SignIn();
    MakeShop();
    SettleShop(2);
    standIn.ClearRequests();
    // Raised by hand with a blank action, so the reload cannot depend on what the action was.
    sdui::ServerDrivenPopup::OnActionExecuted().Invoke(sdui::ActionPayload{});
    SettleShop(2);
    EXPECT_EQ(ShopCalls(), 2u);
    EXPECT_EQ(standIn.RequestsTo("/rest/v1/profiles").size(), 1u);
}

// The first shop keeps the instance; the newcomer's whole object is gone after one frame, not just
// its component.
TEST_F(ShopTest, ASecondShopRemovesItself) {
    ShopManager* first = MakeShop();
    auto* second = engine::GameObject::Create("Shop2");
    second->AddComponent<ShopManager>();
    Frame();
    EXPECT_EQ(ShopManager::Instance(), first);
    EXPECT_EQ(engine::GameObject::Find("Shop2"), nullptr);
}

/// The stand-in's own shop: buying a pack of gems changes the player's row, and the page that
/// is drawn again says so.
TEST_F(ShopTest, TheStandInsGemPackChangesTheGemsInTheProfilesTable) {
    auto player = SignIn();
    MakeShop();
    SettleShop(2);
    ClickItem(*pageDrawer, "gems_small");
    SettleAfter("/functions/v1/shop-purchase", 1);
    // The record was not cleared, so four means the two start-up fetches plus the two that follow
    // the purchase.
    SettleShop(4);
    // Stays null if the player has no row, which makes the comparison with 50 fail.
    Json gems;
    for (const auto& row : standIn.Rows("profiles"))
        if (row["id"] == player.userId) gems = row["gems"];
    EXPECT_EQ(gems, 50);
    bool says = false;
    for (const auto& element : pageDrawer->drawn)
        says = says || element.text.find("You have 50 gems") != std::string::npos;
    EXPECT_TRUE(says);
}

}  // namespace
}  // namespace zoo::frontend
