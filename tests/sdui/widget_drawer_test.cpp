/*
 * Renders popup markup into real UI objects and checks the objects that result: layout, sizes,
 * labels, icons, input fields and click actions. Markup goes through SDUIRenderer to a
 * WidgetMarkupDrawer, which builds each element from a set of templates under the fixture's page.
 * The fixture steps the engine after each render, so tests look at the page once the old children
 * are gone. Hooks and registered resources are global, so a test that sets a hook also clears it.
 */
#include <gtest/gtest.h>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "gfx/texture.h"
#include "platform/http_client.h"
#include "real_wait.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/sdui_look.h"
#include "sdui/sdui_renderer.h"
#include "sdui/server_driven_popup.h"
#include "standin/stand_in.h"
#include "test_pictures.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/flow_layout_group.h"
#include "ui/image.h"
#include "ui/input_field.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::sdui {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using testing::PngBytes;

class WidgetTest : public ::testing::Test {
  protected:
    // Builds a canvas with one page on it and a renderer whose drawer uses the registered
    // templates. The engine is a member, so it already exists when these objects are created.
    WidgetTest() {
        templates = RegisterSduiLook();
        auto* canvasRect = ui::CreateUiObject("Canvas");
        canvasRect->gameObject().AddComponent<ui::Canvas>();
        page = ui::CreateUiObject("Page", canvasRect);
        // The grid test counts on this width: 1000 less the column's padding of 10 on either side
        // leaves lines of 980.
        page->SetSizeDelta({1000, 100});
        renderer = page->gameObject().AddComponent<SDUIRenderer>();
        renderer->drawer = std::make_shared<WidgetMarkupDrawer>(templates);
        engine.Step(0.05);
    }

    void Render(const std::string& markup) {
        renderer->Render(markup, page->transform());
        engine.Step(0.05);  // the old children go at the end of the frame
    }

    // Direct children in order, which lets tests pick elements by their place in the markup.
    // Objects marked for destruction are left out, as they stay under their parent until the frame
    // ends.
    std::vector<GameObject*> Children(GameObject& object) {
        std::vector<GameObject*> out;
        for (auto* child : object.transform().children())
            if (!child->gameObject().IsDestroying()) out.push_back(&child->gameObject());
        return out;
    }

    engine::Engine engine{std::make_shared<engine::ManualClock>()};
    ElementTemplates templates;
    ui::RectTransform* page = nullptr;
    SDUIRenderer* renderer = nullptr;
};

TEST_F(WidgetTest, EmptyContentLeavesTheLayoutAloneAndAnyOtherGroupMakesWayForTheColumn) {
    auto* row = page->gameObject().AddComponent<ui::HorizontalLayoutGroup>();
    Render("");
    EXPECT_EQ(page->gameObject().GetComponent<ui::HorizontalLayoutGroup>(), row);
    EXPECT_EQ(page->gameObject().GetComponent<ui::VerticalLayoutGroup>(), nullptr);

    // The first real content swaps the horizontal group for a column, so row points to a removed
    // component from here on.
    Render("Hello");
    EXPECT_EQ(page->gameObject().GetComponent<ui::HorizontalLayoutGroup>(), nullptr);
    auto* column = page->gameObject().GetComponent<ui::VerticalLayoutGroup>();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->spacing(), 15.0f);
    EXPECT_EQ(column->padding(), (ui::Padding{10, 10, 10, 10}));
    EXPECT_EQ(column->childAlignment(), ui::TextAnchor::UpperCenter);
    // The column stretches its children to its width but leaves their heights alone.
    EXPECT_TRUE(column->childControlWidth() && column->childForceExpandWidth());
    EXPECT_FALSE(column->childControlHeight() || column->childForceExpandHeight());
}

TEST_F(WidgetTest, ButtonContentIsDrawnInsideTheButtonWithAnEmptyLabel) {
    Render("<Button action='{\"type\":\"close\"}'><Image id='gem'/>x5</Button>");
    auto children = Children(page->gameObject());
    ASSERT_EQ(children.size(), 1u);
    GameObject& button = *children[0];
    ASSERT_NE(button.GetComponent<ui::Button>(), nullptr);
    auto inside = Children(button);
    // The template's own label stays as the first child with its text blanked; the image and the
    // text from the markup follow it.
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[0]->GetComponent<ui::Text>()->text(), "");  // the template's label
    EXPECT_NE(inside[1]->transform().Find("ItemIcon"), nullptr);
    EXPECT_EQ(inside[2]->GetComponent<ui::Text>()->text(), "x5");

    std::vector<std::string> clicked;
    // Set after the render and still called, so the button looks up the handler when it is
    // clicked, not when it is drawn.
    renderer->OnActionTriggered = [&](const ActionPayload& a) { clicked.push_back(a.type); };
    button.GetComponent<ui::Button>()->onClick.Invoke();
    EXPECT_EQ(clicked, std::vector<std::string>{"close"});
}

TEST_F(WidgetTest, SizesGoToRowsGridsButtonsImagesAndCustomElementsOnly) {
    // Stands in for the game's own element factory: the object returned is the one that gets the
    // sizes.
    GlobalCustomPrefabHook() = [](const std::string& id, engine::Transform& parent) {
        return &ui::CreateUiObject("custom " + id, &parent)->gameObject();
    };
    const std::string sized = " width='240.5' height='90' minWidth='-4' minHeight='30'";
    std::string markup;
    // The attributes are appended to the tag, so "CustomPrefab id='c'" becomes <CustomPrefab
    // id='c' width='240.5' .../>.
    for (const char* tag : {"Row", "Grid", "Button", "Image", "CustomPrefab id='c'", "Input"})
        markup += std::string("<") + tag + sized + "/>";
    Render(markup + "text");
    // The hook is global and would otherwise reach later tests, among them the one that needs no
    // hook to be set.
    GlobalCustomPrefabHook() = nullptr;

    auto children = Children(page->gameObject());
    ASSERT_EQ(children.size(), 7u);
    // The order follows the markup: the first five take sizes, 5 is the Input and 6 the loose
    // text.
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(children[i]->name());
        auto* hints = children[i]->GetComponent<ui::LayoutElement>();
        ASSERT_NE(hints, nullptr);
        EXPECT_EQ(hints->preferredWidth(), 240.5f);
        EXPECT_EQ(hints->preferredHeight(), 90.0f);
        EXPECT_EQ(hints->minHeight(), 30.0f);
        EXPECT_NE(hints->minWidth(), -4.0f);  // read, not applied
    }
    // An Input has a layout element of its own, and the width in the markup does not reach it.
    EXPECT_NE(children[5]->GetComponent<ui::LayoutElement>()->preferredWidth(), 240.5f);
    auto* textHints = children[6]->GetComponent<ui::LayoutElement>();
    EXPECT_EQ(textHints->flexibleWidth(), 1.0f);
    EXPECT_NE(textHints->preferredWidth(), 240.5f);
}

TEST_F(WidgetTest, AGridWrapsOntoLinesOfEqualSpacing) {
    std::string markup = "<Grid>";
    for (int i = 0; i < 8; ++i) markup += "<Image id='i" + std::to_string(i) + "'/>";
    Render(markup + "</Grid>");
    auto grid = Children(page->gameObject());
    ASSERT_EQ(grid.size(), 1u);
    // Five items need 5 x 160 + 4 x 15 = 860 and fit into 980; a sixth would need 1035 and starts
    // the next line.
    auto items = Children(*grid[0]);
    ASSERT_EQ(items.size(), 8u);
    std::vector<ui::Rect> rects;
    for (auto* item : items) rects.push_back(item->GetComponent<ui::RectTransform>()->WorldRect());
    // 160-wide items, 15 apart, in a 980-wide line: five on the first line, three on the next.
    for (int i = 1; i < 5; ++i) {
        EXPECT_FLOAT_EQ(rects[i].y, rects[0].y);
        EXPECT_FLOAT_EQ(rects[i].x - rects[i - 1].x, 175.0f);
    }
    // World y grows upwards, so the second line lies lower by an item's height and one gap: 160 +
    // 15 = 175.
    EXPECT_FLOAT_EQ(rects[0].y - rects[5].y, 175.0f);
    EXPECT_FLOAT_EQ(rects[6].x - rects[5].x, 175.0f);
}

TEST_F(WidgetTest, CustomElementWithoutHookDrawsNothingOfItsChildren) {
    LogCapture log;
    Render("<CustomPrefab id='emote_1'><Button>x</Button>text</CustomPrefab>");
    EXPECT_TRUE(Children(page->gameObject()).empty());
    // The nested button must not be registered either, or the renderer would keep a button that is
    // nowhere on the page.
    EXPECT_TRUE(renderer->activeContent.buttons.empty());
}

TEST_F(WidgetTest, MissingTemplatesAreNamedAndRowsFallBack) {
    // Replaces the fixture's drawer with one that has no templates at all.
    renderer->drawer = std::make_shared<WidgetMarkupDrawer>(ElementTemplates{});
    LogCapture log;
    Render("<Row>t</Row><Button>b</Button><Input/><Image/>");
    for (const char* line :
         {"[SDUIRenderer] Row prefab is missing! Generating fallback.",
          "[SDUIRenderer] Text prefab is missing!", "[SDUIRenderer] Button prefab is missing!",
          "[SDUIRenderer] Input Field prefab is missing!",
          "[SDUIRenderer] Reward Item prefab is missing!"})
        EXPECT_TRUE(log.Contains(LogLevel::Warning, line)) << line;
    auto children = Children(page->gameObject());
    // A row can be generated without a template, so it remains. The button, the input and the
    // image are skipped with a warning, and so is the text "t" inside the row.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->name(), "Row");
    EXPECT_EQ(children[0]->GetComponent<ui::LayoutElement>()->minHeight(), 30.0f);
}

TEST_F(WidgetTest, IconsComeFromTheLookupOrTheirAddress) {
    standin::StandIn standIn;
    // The reply must be in place before Render, which sets the download going.
    standIn.AddFault({"GET", "/cdn/gem.png"},
                     standin::Fault::Status(200, PngBytes(2, 2, {0, 200, 0, 255}), "image/png"));
    auto star = gfx::Sprite::Create(gfx::Texture::Create(4, 4));
    engine::Resources::Register<gfx::Sprite>("UI/Icons/star", star);
    LogCapture log;
    Render("<Image id='star' quantity='3'/><Image id='gem' iconurl='" + standIn.BaseUrl() +
           "/cdn/gem.png'/><Image id='x' iconurl='ftp://nowhere/x.png'/>");
    auto items = Children(page->gameObject());
    ASSERT_EQ(items.size(), 3u);
    auto icon = [&](int i) {
        return items[i]->transform().Find("ItemIcon")->gameObject().GetComponent<ui::Image>();
    };
    // A registered sprite is there right after the render; the one with an address arrives frames
    // later and has to be polled for.
    EXPECT_EQ(icon(0)->sprite(), star);
    EXPECT_EQ(
        items[0]->transform().Find("ItemQuantity")->gameObject().GetComponent<ui::Text>()->text(),
        "3");
    EXPECT_TRUE(icon(0)->preserveAspect);
    PollUntil([&] { return icon(1)->sprite() != nullptr; },
              [this] {
                  engine.Step(0.016);
                  platform::HttpClient::Shared().WaitForActivity(5);
              });
    // The poll's result is not looked at, so this is where a download that timed out shows up.
    ASSERT_NE(icon(1)->sprite(), nullptr);
    // The served picture is 2 wide and "star" is 4, so the width tells that this sprite came from
    // the download.
    EXPECT_EQ(icon(1)->sprite()->texture->width(), 2);
    EXPECT_EQ(icon(2)->sprite(), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Failed to download reward icon from: ftp://nowhere/x.png. Error: "
                             "Only http and https addresses are fetched"));
}

TEST_F(WidgetTest, AnOwnerDestroyedMidDownloadIsNoCrash) {
    standin::StandIn standIn;
    // The delay keeps the reply back until after the page has been destroyed.
    standIn.AddFault(
        {"GET", "/cdn/slow.png"},
        standin::Fault{standin::Fault::Kind::Respond,
                       standin::Reply::Text(200, PngBytes(2, 2, {0, 200, 0, 255}), "image/png"),
                       100});
    Render("<Image id='slow' iconurl='" + standIn.BaseUrl() + "/cdn/slow.png'/>");
    engine::Destroy(&page->gameObject());
    // Until the reply has come back to the owner's routine that is gone.
    PollUntil(
        [&] {
            // Both parts are needed: nothing is in flight before the request goes out either, so
            // that alone could end the wait too early.
            return !standIn.RequestsTo("/cdn/slow.png").empty() &&
                   platform::HttpClient::Shared().InFlight() == 0;
        },
        [this] {
            engine.Step(0.016);
            platform::HttpClient::Shared().WaitForActivity(5);
        });
    // One more frame for anything the reply may still have left to run.
    engine.Step(0.016);
    EXPECT_EQ(platform::HttpClient::Shared().InFlight(), 0u);
    EXPECT_EQ(standIn.RequestsTo("/cdn/slow.png").size(), 1u);
}

TEST_F(WidgetTest, PopupDrawsAFormWhoseInputsFeedTheSubmitMap) {
    auto* queue = GameObject::Create("PopupQueue")->AddComponent<PopupQueueManager>();
    queue->popupPrefab = kPopupTemplate;  // under the first active canvas
    std::vector<platform::TextMap> submitted;
    PopupConfig config;
    config.id = "signup";
    config.content =
        "<Input id='email' placeholder='E-mail'/><Input id='confirm_password'/>"
        "<Input id='pin' ispassword='True'/><Row><Button "
        "action='{\"type\":\"submit\",\"payload\":{\"mode\":\"signup\"}}'><b>Sign</b> "
        "up</Button></Row>";
    config.onSubmitCallback = [&](const platform::TextMap& map) { submitted.push_back(map); };
    queue->QueuePopup(std::move(config));
    // Read without a step in between: an empty queue shows a new popup within QueuePopup.
    ServerDrivenPopup* popup = queue->activePopupInstance.get();
    ASSERT_NE(popup, nullptr);
    // The page's parent is the canvas, so the popup lies beside the page and not inside it.
    EXPECT_EQ(popup->transform().parent(), &page->transform().parent()->transform());

    auto fields = popup->contentContainer->gameObject().GetComponentsInChildren<ui::InputField>();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(dynamic_cast<ui::Text*>(fields[0]->placeholder.get())->text(), "E-mail");
    EXPECT_EQ(fields[0]->contentType, ui::InputField::ContentType::Standard);
    // This field has no ispassword attribute; its id, "confirm_password", is enough to hide the
    // text. The next one is hidden by ispassword='True', capital letter included.
    EXPECT_EQ(fields[1]->contentType, ui::InputField::ContentType::Password);
    EXPECT_EQ(fields[2]->contentType, ui::InputField::ContentType::Password);
    fields[0]->SetText("a@b.c");

    auto buttons = popup->contentContainer->gameObject().GetComponentsInChildren<ui::Button>();
    ASSERT_EQ(buttons.size(), 1u);
    // The bold tag is dropped and the pieces are joined into one label, with the space between
    // them kept.
    EXPECT_EQ(buttons[0]->GetComponentInChildren<ui::Text>()->text(), "Sign up");
    buttons[0]->onClick.Invoke();
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0]["email"], "a@b.c");
    // Payload keys arrive with "submit_" in front, while inputs keep their plain ids: "mode"
    // becomes "submit_mode" beside "email".
    EXPECT_EQ(submitted[0]["submit_mode"], "signup");
    // Submitting turns the button off, so the form is not sent again by another click.
    EXPECT_FALSE(buttons[0]->interactable());
}

}  // namespace
}  // namespace zoo::sdui
