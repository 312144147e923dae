/*
 * Checks the widgets from outside: a test builds a small object tree on a canvas, queues input or
 * changes a property, and compares what the widgets, the layout or the draw list then show. Queued
 * text, keys and wheel steps are followed by a Frame() before the state is read. Vertical
 * positions grow upwards, so dragging the pointer up raises the scroll offset. The last test
 * brings its own component to watch how changes among the children reach their parent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/input_field.h"
#include "ui/scroll_rect.h"
#include "ui/text.h"
#include "ui/ui_renderer.h"
#include "ui_fixture.h"

namespace zoo::ui::testing {
namespace {

class WidgetsTest : public UiTest {
  protected:
    /// One frame of typing: the text first, then the keys.
    void Type(const std::string& text, const std::vector<gfx::Key>& keys) {
        gfx::Input::QueueText(text);
        for (auto k : keys) gfx::Input::QueueKey(k);
        Frame();
    }
    // The box covers 400 by 60 units from the canvas corner, so the tests' clicks at (50, 30) land
    // on it. Label and hint are its children and are wired up before the first frame runs.
    InputField* MakeField(RectTransform* canvas) {
        auto* box = ImageBox("Field", canvas, {0, 0, 400, 60});
        auto* field = box->gameObject().AddComponent<InputField>();
        auto* label =
            CreateUiObject("Text", &box->rectTransform())->gameObject().AddComponent<Text>();
        label->SetFontSize(20);
        auto* hint =
            CreateUiObject("Placeholder", &box->rectTransform())->gameObject().AddComponent<Text>();
        hint->SetText("Enter here...");
        field->textComponent.Reset(label);
        field->placeholder.Reset(hint);
        return field;
    }
};

TEST_F(WidgetsTest, InputFieldEditsAtTheCaretAndMasksPasswords) {
    MakeEventSystem();
    auto* canvas = MakeCanvas();
    auto* field = MakeField(canvas);
    std::vector<std::string> submitted, ended;
    field->onSubmit.Subscribe([&](const std::string& t) { submitted.push_back(t); });
    field->onEndEdit.Subscribe([&](const std::string& t) { ended.push_back(t); });
    Frame();
    EXPECT_TRUE(field->placeholder->enabled());

    gfx::Input::QueueText("héllo");  // not focused yet: ignored
    Frame();
    Click({50, 30});
    ASSERT_TRUE(field->isFocused());
    // Typing leaves the caret at 5 and the two Left keys bring it to 3, between the two l's, so
    // the next text goes into the middle.
    Type("héllo", {gfx::Key::Left, gfx::Key::Left});
    // The newline is dropped and "_" goes in at 3, giving "hél_lo". Home and Delete then take the
    // "h", End and Backspace take the "o", which leaves "él_l" with the caret at its end.
    Type("\n_", {gfx::Key::Home, gfx::Key::Delete, gfx::Key::End, gfx::Key::Backspace});
    EXPECT_EQ(field->text(), "él_l");
    // The caret counts characters, not bytes: "é" takes two bytes in UTF-8, so a byte position
    // would be 5 here.
    EXPECT_EQ(field->caretPosition(), 4);
    EXPECT_FALSE(field->placeholder->enabled());
    EXPECT_EQ(field->textComponent->text(), "él_l");

    field->contentType = InputField::ContentType::Password;
    field->characterLimit = 6;
    // Four characters are there already, so a limit of 6 lets "x" and "y" in and drops "z". The
    // label then shows one asterisk per character, while text() still returns the real content.
    Type("xyz", {});
    EXPECT_EQ(field->text(), "él_lxy");
    EXPECT_EQ(field->textComponent->text(), "******");

    Type("", {gfx::Key::Enter});
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(submitted, (std::vector<std::string>{"él_lxy"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"él_lxy"}));

    // Escape gives back the text from when editing began.
    Click({50, 30});
    // Both keys fall in one frame: the Backspace edits first, then Escape undoes it. Leaving this
    // way must not submit, so the count stays at 1.
    Type("", {gfx::Key::Backspace, gfx::Key::Escape});
    EXPECT_EQ(field->text(), "él_lxy");
    EXPECT_EQ(submitted.size(), 1u);
}

TEST_F(WidgetsTest, ScrollViewDragsClampsAndTakesThePressFromButtons) {
    MakeEventSystem();
    auto* canvas = MakeCanvas();
    auto* view = ImageBox("View", canvas, {0, 0, 300, 400});
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->movementType = ScrollRect::MovementType::Clamped;
    scroll->inertia = false;
    auto* content = CreateUiObject("Content", &view->rectTransform());
    // Anchored to the view's top edge and stretched to its width, with the pivot on top:
    // anchoredPosition.y is 0 at the start of the list and grows as the list moves up. With 1000
    // units of content in a view of 400, it can reach 600.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 1000});
    scroll->content.Reset(content);
    int clicks = 0;
    auto* item = ImageBox("Item", content, {0, 0, 300, 100});
    item->rectTransform().SetAnchors({0, 1}, {0, 1});
    item->rectTransform().SetPivot({0, 1});
    item->gameObject().AddComponent<Button>()->onClick.Subscribe([&] { ++clicks; });
    Frame();
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);

    // Press on the button, drag up by 250: the list scrolls, the button is not clicked.
    Press({150, 350});
    // The move comes in two steps, yet the offset checked below is the whole way from the press,
    // 600 - 350 = 250.
    MoveTo({150, 450});
    MoveTo({150, 600});
    Release({150, 600});
    EXPECT_EQ(clicks, 0);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 250);
    EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f - 250.0f / 600.0f);

    // Clamped at the end however far it is pulled.
    Press({150, 50});
    // Unclamped, this would reach 250 + 1450 = 1700; the end of the list holds it at 600.
    MoveTo({150, 1500});
    Release({150, 1500});
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 600);
    scroll->SetVerticalNormalizedPosition(1.0f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
    // A wheel step toward the user moves the list on by the sensitivity.
    gfx::Input::QueuePointerMove({150, 200});
    gfx::Input::QueueScroll({0, -1});
    Frame();
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, scroll->scrollSensitivity);
    // The item filled heights 300 to 400 and has moved up by the sensitivity, so this click still
    // hits it only while scrollSensitivity stays below 50.
    Click({150, 350});
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, ElasticScrollViewStretchesPastItsEndAndSpringsBack) {
    MakeEventSystem();
    auto* canvas = MakeCanvas();
    auto* view = ImageBox("View", canvas, {0, 0, 300, 400});
    // movementType and inertia keep their defaults here, and the checks below depend on the
    // default being elastic.
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    auto* content = CreateUiObject("Content", &view->rectTransform());
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 1000});
    scroll->content.Reset(content);
    Frame();

    Press({150, 300});
    MoveTo({150, 250});
    MoveTo({150, 100});  // 200 units down, past the top
    float pulled = content->anchoredPosition().y;
    EXPECT_LT(pulled, -50.0f);
    EXPECT_GT(pulled, -100.0f);  // the rubber band gives less than the pointer's travel
    Release({150, 100});
    // Sixty frames give the spring time to settle; the checks allow a small remainder instead of
    // asking for exactly 0.
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(content->anchoredPosition().y, 0.0f, 1.0f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 0.01f);
}

TEST_F(WidgetsTest, DrawListAppliesFillAlphaAndOrder) {
    // Half of the 1080 x 1920 layout size used for the panel, so canvas units come out halved in
    // the draw list's pixels.
    gfx::Screen::SetSize(540, 960);
    auto* canvas = MakeCanvas();
    auto* panel = Box("Panel", canvas, {0, 0, 1080, 1920});
    panel->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    auto* bar = ImageBox("Bar", panel, {100, 100, 400, 40});
    bar->color = {1, 0, 0, 0.8f};
    bar->type = Image::Type::Filled;
    bar->SetFillAmount(0.25f);
    auto* right = ImageBox("FromRight", panel, {100, 200, 400, 40});
    right->type = Image::Type::Filled;
    right->fillOrigin = Image::FillOrigin::End;
    right->SetFillAmount(1.5f);  // clamped
    auto* empty = ImageBox("Empty", panel, {100, 300, 400, 40});
    empty->type = Image::Type::Filled;
    empty->SetFillAmount(0.0f);
    auto* label = CreateUiObject("Label", panel)->gameObject().AddComponent<Text>();
    label->SetText("hi");
    auto* hidden = MakeCanvas("Hidden", 3);
    ImageBox("Unseen", hidden, {0, 0, 10, 10});
    hidden->GetComponent<Canvas>()->SetEnabled(false);
    Frame();

    DrawList list;
    UiRenderer::Build(list);
    // Bar, FromRight and the label. A fill of 0 yields no item, and neither does anything on a
    // disabled canvas.
    ASSERT_EQ(list.items.size(), 3u);
    const DrawItem& b = list.items[0];
    EXPECT_EQ(b.source, bar);
    EXPECT_EQ(b.rect, Rect(50, 50, 50, 20));  // a quarter of 200 pixels
    EXPECT_EQ(b.uv, Rect(0, 0, 0.25f, 1));
    // The image's own alpha times the group's: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(b.color.a, 0.4f);
    EXPECT_EQ(list.items[1].rect, Rect(50, 100, 200, 20));
    EXPECT_EQ(list.items[2].kind, DrawItem::Kind::Text);
    EXPECT_EQ(list.items[2].source, label);
    EXPECT_FLOAT_EQ(list.items[2].scale, 0.5f);

    right->SetFillAmount(0.5f);
    // The same list is passed again. Build has to replace its content, or index 1 would still hold
    // the full-width item from the first call.
    UiRenderer::Build(list);
    // Filled from the end, the left edge moves instead of the right: half of 200 pixels remain,
    // starting at 50 + 100 = 150, and the uv begins at 0.5 to match.
    EXPECT_EQ(list.items[1].rect, Rect(150, 100, 100, 20));
    EXPECT_EQ(list.items[1].uv, Rect(0.5f, 0, 0.5f, 1));
}

/// Keeps a chosen child drawn last, as a widget root keeps its stats above the widget.
class KeepOnTop : public engine::Component {
  public:
    engine::Ref<engine::GameObject> top;
    int heard = 0;
    void OnTransformChildrenChanged() override {
        // Counted before the guard, so a call caused by the reorder itself is counted too.
        ++heard;
        // SetAsLastSibling changes the children and can call back into this method; the flag ends
        // that second call instead of recursing. Until top is set, a call is only counted.
        if (reordering_ || !top) return;
        reordering_ = true;
        top->transform().SetAsLastSibling();
        reordering_ = false;
    }

  private:
    bool reordering_ = false;
};

TEST_F(WidgetsTest, ChildrenChangesReachTheParent) {
    auto* canvas = MakeCanvas();
    auto* root = Box("Root", canvas, {0, 0, 100, 100});
    auto* keep = root->gameObject().AddComponent<KeepOnTop>();
    auto* stats = Box("Stats", root, {0, 0, 10, 10});
    keep->top.Reset(&stats->gameObject());
    auto* widget = Box("Widget", root, {0, 0, 10, 10});
    EXPECT_EQ(root->transform().GetChild(1), &stats->transform());

    auto* dragLayer = Box("DragLayer", canvas, {0, 0, 100, 100});
    // Leaving and coming back adds the widget to the root anew, which would put it after the stats
    // if the root were not told.
    widget->transform().SetParent(&dragLayer->transform());
    widget->transform().SetParent(&root->transform());
    EXPECT_EQ(root->transform().GetChild(1), &stats->transform());

    int before = keep->heard;
    engine::Destroy(&widget->gameObject());
    Frame();
    EXPECT_EQ(keep->heard, before + 1);  // stats is already last: its reorder changes nothing
    EXPECT_EQ(root->transform().childCount(), 1);
}

}  // namespace
}  // namespace zoo::ui::testing
