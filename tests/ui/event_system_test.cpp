/*
 * Checks how pointer input becomes hits, clicks, tints, drags and drops on UI objects. Handlers on
 * test objects append their events to a shared list, so a test can compare the exact sequence as
 * well as the outcome. The fixture owns that list and publishes it through a global pointer for
 * its own lifetime. Tests first build an event system and canvases, then run a frame, then drive
 * the pointer, either through helpers or by queuing raw input and running one frame over all of
 * it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/rect_mask_2d.h"
#include "ui_fixture.h"

namespace zoo::ui::testing {
namespace {

// Borrowed pointer to the running fixture's list; null outside a fixture's lifetime, when notes
// are dropped.
std::vector<std::string>* journal = nullptr;

/// Notes every pointer event it gets as "<object>.<event>".
class Recorder : public engine::Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IDropHandler {
  public:
    bool cancelDrag = false;
    bool passThroughWhileDragged = false;
    void OnPointerDown(PointerEventData&) override { Note("down"); }
    void OnPointerUp(PointerEventData&) override { Note("up"); }
    void OnPointerClick(PointerEventData&) override { Note("click"); }
    void OnBeginDrag(PointerEventData& e) override {
        Note("begin");
        // Leaves before the group is opened to raycasts. A cancelled drag gets no end event, so
        // nothing would set blocksRaycasts back to true.
        if (cancelDrag) return e.CancelDrag();
        // Needs a CanvasGroup on the same object, since the result is used unchecked. While the
        // flag is false the dragged object is not hit itself, so a release finds what lies beneath
        // it.
        if (passThroughWhileDragged) GetComponent<CanvasGroup>()->blocksRaycasts = false;
    }
    void OnDrag(PointerEventData&) override { Note("drag"); }
    void OnEndDrag(PointerEventData&) override {
        Note("end");
        // Undoes the change made at the start of the drag, so that the object can be pressed
        // again.
        if (passThroughWhileDragged) GetComponent<CanvasGroup>()->blocksRaycasts = true;
    }
    void OnDrop(PointerEventData& e) override {
        // Records what was dropped as well as where: an item dropped on the slot gives
        // "Slot.drop(Item)".
        Note("drop(" + (e.pointerDrag ? e.pointerDrag->name() : std::string("none")) + ")");
    }

  private:
    void Note(const std::string& what) {
        if (journal) journal->push_back(name() + "." + what);
    }
};

class EventSystemTest : public UiTest {
  protected:
    // The list is a member, so it is already constructed when its address is taken here.
    EventSystemTest() { journal = &log; }
    // Runs before the list and the base fixture are destroyed, so a handler called during later
    // teardown finds null instead of a dead vector.
    ~EventSystemTest() override { journal = nullptr; }

    // Names of all objects hit at a point, in the order RaycastAll returns them, so comparing the
    // vectors checks order too. An event system must exist first.
    std::vector<std::string> Hits(Vec2 p) {
        std::vector<std::string> names;
        for (auto& r : EventSystem::current()->RaycastAll(p)) names.push_back(r.gameObject->name());
        return names;
    }

    std::vector<std::string> log;
};

TEST_F(EventSystemTest, RaycastsFrontToBackAndSkipsWhatCannotBeHit) {
    MakeEventSystem();
    auto* back = MakeCanvas("Back", 0);
    auto* front = MakeCanvas("Front", 5);
    ImageBox("Floor", back, {0, 0, 1080, 1920});
    auto* panel = Box("Panel", back, {0, 0, 500, 500});
    // The panel has no image and so never shows up in the hits itself; its group governs the
    // images below it.
    panel->gameObject().AddComponent<CanvasGroup>();
    ImageBox("Lower", panel, {0, 0, 400, 400});
    ImageBox("Upper", panel, {0, 0, 300, 300});
    ImageBox("Popup", front, {0, 0, 30, 30});
    ImageBox("Decor", front, {0, 0, 20, 20})->raycastTarget = false;
    Frame();

    // The later canvas is in front; later siblings are in front of earlier ones.
    EXPECT_EQ(Hits({20, 20}), (std::vector<std::string>{"Popup", "Upper", "Lower", "Floor"}));

    auto* group = panel->GetComponent<CanvasGroup>();
    // Upper and Lower both cover (200, 200), but the group now takes them out together. Floor is
    // the panel's sibling and stays.
    group->blocksRaycasts = false;
    group->alpha = 0.0f;  // alpha alone never lets hits through
    EXPECT_EQ(Hits({200, 200}), (std::vector<std::string>{"Floor"}));

    // A group that ignores its parents catches hits again inside a non-blocking one.
    auto* inner = ImageBox("Inner", panel, {0, 0, 250, 250});
    auto* innerGroup = inner->gameObject().AddComponent<CanvasGroup>();
    innerGroup->ignoreParentGroups = true;
    EXPECT_EQ(Hits({200, 200}), (std::vector<std::string>{"Inner", "Floor"}));

    // A mask clips hits; a canvas without a raycaster is seen but not hit.
    group->blocksRaycasts = true;
    panel->gameObject().AddComponent<RectMask2D>();
    // Shrinks the clipping area: (200, 200) now falls outside it although Inner is 250 wide, while
    // (80, 80) is still inside.
    panel->SetSizeDelta({100, 100});
    EXPECT_EQ(Hits({200, 200}), (std::vector<std::string>{"Floor"}));
    EXPECT_EQ(Hits({80, 80}).front(), "Inner");
    // Popup was the front hit at (20, 20); with its canvas's raycaster off, the first hit comes
    // from the back canvas.
    front->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    EXPECT_EQ(Hits({20, 20}).front(), "Inner");
    front->GetComponent<Canvas>()->SetEnabled(false);
    EXPECT_EQ(Hits({20, 20}).front(), "Inner");
}

// Only A's clicks are counted. The count must rise for a press and release on A, also with a small
// move between them, and stay put when the release lands on B or A is not interactable.
TEST_F(EventSystemTest, ClickNeedsPressAndReleaseOnTheSameControl) {
    MakeEventSystem();
    auto* canvas = MakeCanvas();
    auto* a = ImageBox("A", canvas, {0, 0, 100, 100});
    auto* b = ImageBox("B", canvas, {200, 0, 100, 100});
    int clicks = 0;
    auto* button = a->gameObject().AddComponent<Button>();
    button->onClick.Subscribe([&] { ++clicks; });
    b->gameObject().AddComponent<Button>();
    Frame();

    Click({50, 50});
    EXPECT_EQ(clicks, 1);

    Press({50, 50});
    Release({250, 50});  // over another button
    EXPECT_EQ(clicks, 1);

    Press({50, 50});
    MoveTo({59, 50});  // under the drag threshold: still a click
    Release({59, 50});
    EXPECT_EQ(clicks, 2);

    auto* group = a->gameObject().AddComponent<CanvasGroup>();
    // The button's own flag is still true here: a group above or on the control is enough to stop
    // its clicks.
    group->interactable = false;
    Click({50, 50});
    EXPECT_EQ(clicks, 2);
    // The disabled tint is checked after a frame has run with the new state.
    Frame();
    EXPECT_EQ(a->tint(), button->colors.disabledColor);
    // Restored first, so that the button's own flag alone has to stop the next click.
    group->interactable = true;
    button->SetInteractable(false);
    Click({50, 50});
    EXPECT_EQ(clicks, 2);
}

TEST_F(EventSystemTest, ButtonTintsFollowHoverPressAndInteractability) {
    MakeEventSystem();
    auto* canvas = MakeCanvas();
    auto* image = ImageBox("A", canvas, {200, 0, 100, 100});
    auto* button = image->gameObject().AddComponent<Button>();
    Frame();
    EXPECT_EQ(image->tint(), button->colors.normalColor);
    MoveTo({250, 50});
    EXPECT_EQ(image->tint(), button->colors.highlightedColor);
    Press({250, 50});
    EXPECT_EQ(image->tint(), button->colors.pressedColor);
    Release({250, 50});
    // The pointer is still over the button, so this also shows that the selected colour wins over
    // the highlighted one.
    EXPECT_EQ(image->tint(), button->colors.selectedColor);  // selected by the press
    MoveTo({500, 500});
    Frame();
    EXPECT_EQ(image->tint(), button->colors.selectedColor);
    // Nothing lies at (500, 500), so no object counts as entered, yet the button stays selected.
    EXPECT_FALSE(EventSystem::current()->pointer().pointerEnter);
}

class DragTest : public EventSystemTest {
  protected:
    void SetUp() override {
        MakeEventSystem();
        auto* canvas = MakeCanvas();
        slot = Box("Slot", canvas, {0, 0, 200, 200});
        slot->gameObject().AddComponent<Recorder>();
        // The slot's picture has no handler of its own: the drop bubbles up to the slot.
        ImageBox("SlotPicture", slot, {0, 0, 200, 200});
        item = ImageBox("Item", canvas, {300, 0, 100, 100});
        item->gameObject().AddComponent<CanvasGroup>();
        recorder = item->gameObject().AddComponent<Recorder>();
        // The item never moves in these tests. Without this, a release at (330, 50) would hit the
        // item, which is a drop handler too.
        recorder->passThroughWhileDragged = true;
        Frame();
    }
    RectTransform* slot = nullptr;
    Image* item = nullptr;
    Recorder* recorder = nullptr;
};

// The move that reaches 10 pixels gives both a begin and a drag, and the next move a second drag.
// On release the drop comes before the end, so the item is still transparent to raycasts while the
// slot receives it.
TEST_F(DragTest, DragBeginsPastTheThresholdAndDropsBeforeEndDrag) {
    Press({350, 50});
    MoveTo({341, 50});  // 9 pixels
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down"}));
    MoveTo({340, 50});  // 10 pixels
    MoveTo({100, 50});
    Release({100, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.begin", "Item.drag", "Item.drag",
                                             "Item.up", "Slot.drop(Item)", "Item.end"}));
}

TEST_F(DragTest, ReleaseOverNothingEndsTheDragWithoutDrop) {
    Press({350, 50});
    // A single move of 350 pixels is enough for begin and drag together.
    MoveTo({700, 50});
    Release({700, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.begin", "Item.drag", "Item.up",
                                             "Item.end"}));
}

TEST_F(DragTest, CancelledDragGetsNoDragDropEndOrClick) {
    recorder->cancelDrag = true;
    Press({350, 50});
    MoveTo({330, 50});
    MoveTo({100, 50});
    // Back over the pressed item, where an ordinary release would make a click; the cancelled drag
    // still suppresses it.
    Release({350, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.begin", "Item.up"}));
    // The next press starts afresh.
    log.clear();
    recorder->cancelDrag = false;
    Click({350, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.up", "Item.click"}));
}

/// Pointer events that arrive together within one frame (a slow frame gathers them): each is
/// handled where and in the order it happened.
struct FoldCase {
    const char* name;
    // Stored as a function because the cases are built when the tests are registered, before a
    // fixture exists; the test calls it once the scene is ready.
    std::function<void()> queue;  // the frame's events, after a press on the item
    std::vector<std::string> expected;
};

class FoldedEventsTest : public DragTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldedEventsTest, AreHandledWhereAndInTheOrderTheyHappened) {
    Press({350, 50});
    // 20 pixels is past the threshold, so the drag is already running when the log is cleared and
    // the expected list holds just the queued events.
    MoveTo({330, 50});
    log.clear();
    GetParam().queue();
    Frame();
    EXPECT_EQ(log, GetParam().expected);
}

// The last argument names each case; GoogleTest accepts letters, digits and underscores there, and
// the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, FoldedEventsTest,
    ::testing::Values(
        // The drag ends with its drop on the slot before the next press begins on the item.
        FoldCase{"ReleaseThenPress",
                 [] {
                     gfx::Input::QueuePointerMove({100, 50});
                     gfx::Input::QueuePointerUp({100, 50});
                     // Reaches the item only if the end event has already made it block raycasts
                     // again.
                     gfx::Input::QueuePointerDown({350, 50});
                 },
                 {"Item.drag", "Item.up", "Slot.drop(Item)", "Item.end", "Item.down"}},
        // Released over nothing, then pressed on the slot and moved a little: the new press
        // is the slot's, not the item's under the last position.
        FoldCase{"ReleasePressAndMove",
                 [] {
                     gfx::Input::QueuePointerUp({330, 50});
                     gfx::Input::QueuePointerDown({100, 50});
                     // 5 pixels from the new press, under the threshold, so no begin or drag
                     // follows.
                     gfx::Input::QueuePointerMove({105, 50});
                 },
                 {"Item.up", "Item.end", "Slot.down"}}),
    [](const ::testing::TestParamInfo<FoldCase>& p) { return std::string(p.param.name); });

TEST_F(DragTest, APressIsTakenWhereItBeganWhenItsFirstMoveShareItsFrame) {
    gfx::Input::QueuePointerDown({350, 50});
    // 250 pixels away and over the slot. Were the press resolved at this last position, the slot
    // would get the down event instead of the item.
    gfx::Input::QueuePointerMove({100, 50});
    Frame();
    EXPECT_EQ(EventSystem::current()->pointer().pressPosition, (Vec2{350, 50}));
    Release({100, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.begin", "Item.drag", "Item.up",
                                             "Slot.drop(Item)", "Item.end"}));
    // A click inside one frame stays a click.
    log.clear();
    Click({350, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"Item.down", "Item.up", "Item.click"}));
}

}  // namespace
}  // namespace zoo::ui::testing
