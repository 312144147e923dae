/*
 * Builds an almanac panel and its tiles from bare UI objects, then checks the text, the marked tab
 * and the tile copies shown after tiles and tabs are used. The fixture wires the panel to the
 * manager; a test makes its animals as locals, turns them into tiles with Tile and reads the
 * outcome through Shown, Marked and Ids. Tiles keep a pointer to their animal, so the animals must
 * outlive them. The last test builds a separate tab menu on the same canvas.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/templates.h"
#include "frontend/almanac_entry.h"
#include "frontend/almanac_manager.h"
#include "frontend/tab_menu.h"
#include "frontend_fixture.h"
#include "gfx/skeleton_animation.h"
#include "match/animal_data.h"
#include "ui/button.h"
#include "ui/image.h"
#include "ui/text.h"

namespace zoo::frontend {
namespace {

using testing::kCaseName;
using Type = AlmanacManager::DESCRIPTION;

// The description follows from the id, so id 4 reads "Animal 4" in the checks. An empty draconian
// text stands for an animal without that ability, whose tab the manager hides.
match::AnimalData Animal(int id, int power, float speed, std::string effect,
                         std::string draconian = "") {
    match::AnimalData a;
    a.id = id;
    a.power = power;
    a.speed = speed;
    a.description = "Animal " + std::to_string(id);
    a.effectDescription = std::move(effect);
    a.draconianAbility = std::move(draconian);
    return a;
}

/// A detail panel and a tile template per animal, the tiles built in the canvas.
class AlmanacTest : public testing::FrontendTest {
  protected:
    AlmanacTest() {
        engine::Templates::Register(
            "Test/Arrow", [](engine::GameObject& root) { root.AddComponent<ui::RectTransform>(); });
        auto* panelObject = ui::CreateUiObject("Panel", canvas);
        // Starts hidden, so that a test can tell that showing a tile is what opens the panel.
        panelObject->gameObject().SetActive(false);
        auto* holder = ui::CreateUiObject("Almanac", canvas);
        manager = holder->gameObject().AddComponent<AlmanacManager>();
        manager->almanacEntry = &panelObject->gameObject();
        manager->stages = &ui::CreateUiObject("Stages", panelObject)->gameObject();
        manager->recipe = &ui::CreateUiObject("Recipe", panelObject)->gameObject();
        manager->descriptionText =
            ui::CreateUiObject("Text", panelObject)->gameObject().AddComponent<ui::Text>();
        manager->arrow = "Test/Arrow";
        // Only the first element spells out its pair type; the plain braces after it are converted
        // to the type deduced from it. The names given here are the ones that Marked() reports.
        for (auto [name, slot] : {std::pair{"Stats", &manager->statsButton},
                                  {"Description", &manager->descriptionButton},
                                  {"Draconian", &manager->draconianButton}}) {
            auto* button = ui::CreateUiObject(name, panelObject);
            button->gameObject().AddComponent<ui::Image>();
            button->gameObject().AddComponent<ui::Button>();
            *slot = &button->gameObject();
        }
        // Comes after all the fields are set, so a Start that runs in this frame finds them
        // filled.
        Frame();
    }

    AlmanacEntry* Tile(const match::AnimalData& animal) {
        // The id makes the template name, so animals used in one test need different ids.
        std::string name = "Test/Tile" + std::to_string(animal.id);
        // The build function and the tile both keep this address, not a copy. The caller's animal
        // has to be a variable that lives on, not a temporary.
        const match::AnimalData* data = &animal;
        engine::Templates::Register(name, [data](engine::GameObject& root) {
            root.AddComponent<ui::RectTransform>();
            root.AddComponent<ui::Image>();
            root.AddComponent<ui::Button>();
            // Set while the template is being built, before the tile's components awake.
            root.AddComponent<AlmanacEntry>()->current = data;
            auto* picture = engine::GameObject::Create("Picture", &root.transform());
            picture->AddComponent<gfx::SkeletonAnimation>();
        });
        return engine::Templates::Instantiate(name, &canvas->transform())
            ->GetComponent<AlmanacEntry>();
    }

    // Invokes the handlers directly instead of simulating a pointer; the object must carry a
    // ui::Button.
    void Click(engine::GameObject* object) { object->GetComponent<ui::Button>()->onClick.Invoke(); }
    std::string Shown() const { return manager->descriptionText->text(); }
    /// The tabs marked as chosen (the ones that cannot be chosen again).
    std::string Marked() const {
        // Joins the names in a fixed order with commas. Two locked tabs would read
        // "Stats,Description", so comparing with a single name also proves that no other tab is
        // marked.
        std::string marked;
        for (const auto* tab :
             {&manager->statsButton, &manager->descriptionButton, &manager->draconianButton})
            if (!(*tab)->GetComponent<ui::Button>()->interactable())
                marked += (marked.empty() ? "" : ",") + (*tab)->name();
        return marked;
    }
    std::size_t Children(const engine::Ref<engine::GameObject>& row) const {
        return row->childObjects().size();
    }
    /// The animal ids of a row's tiles, 0 for an object that is no tile.
    std::vector<int> Ids(const engine::Ref<engine::GameObject>& row) const {
        std::vector<int> ids;
        for (auto& child : row->childObjects()) {
            auto* tile = child->GetComponent<AlmanacEntry>();
            // The recipe's arrow comes from a template without an AlmanacEntry and therefore
            // counts as 0, which keeps its place in the row visible to the checks.
            ids.push_back(tile && tile->current ? tile->current->id : 0);
        }
        return ids;
    }

    AlmanacManager* manager = nullptr;
};

struct StatsCase {
    const char* name;
    int power;
    float speed;
    const char* effect;
    const char* shown;
};
// GoogleTest finds this overload through the namespace of StatsCase and prints the case name in
// place of the raw bytes.
void PrintTo(const StatsCase& c, std::ostream* os) {
    *os << c.name;
}

class AlmanacStatsTest : public AlmanacTest, public ::testing::WithParamInterface<StatsCase> {};

TEST_P(AlmanacStatsTest, StatsShowPowerSpeedAndTheEffectLine) {
    const StatsCase& c = GetParam();
    match::AnimalData animal = Animal(3, c.power, c.speed, c.effect);
    manager->ShowAlmanacScreen(*Tile(animal));
    EXPECT_EQ(Shown(), c.shown);
    // No tab was clicked, so this also fixes Stats as the one chosen at the start.
    EXPECT_EQ(Marked(), "Stats");
    EXPECT_TRUE(manager->almanacEntry->activeSelf());
}

// The speed is written without padding zeros: 1.5 gives "1.5", 0 gives "0", and 0.8f gives "0.8"
// rather than more digits of the float. Without an effect the text ends in the line break after
// the speed; with one, the effect line follows and has no break of its own.
INSTANTIATE_TEST_SUITE_P(
    Stats, AlmanacStatsTest,
    ::testing::Values(StatsCase{"NoEffect", 7, 1.5f, "", "POWER: 7\nSPD: 1.5\n"},
                      StatsCase{"WithEffect", 3, 0.0f, "Milk adds power.",
                                "POWER: 3\nSPD: 0\nEffect Description: Milk adds power."},
                      StatsCase{"ShortestSpeed", 10, 0.8f, "", "POWER: 10\nSPD: 0.8\n"}),
    kCaseName);

TEST_F(AlmanacTest, TheDraconianTabFallsBackToTheDescriptionAndHidesItsButton) {
    match::AnimalData dragon = Animal(16, 10, 0.8f, "", "Wakes its team.");
    match::AnimalData lamb = Animal(4, 1, 1.2f, "");
    AlmanacEntry* dragonTile = Tile(dragon);
    AlmanacEntry* lambTile = Tile(lamb);
    Frame();
    // Leaves the text empty but is remembered: the first tile shown below opens on Description,
    // not on Stats.
    Click(manager->descriptionButton.get());
    EXPECT_EQ(Shown(), "") << "nothing before a tile was shown";

    manager->ShowAlmanacScreen(*dragonTile);
    EXPECT_EQ(Marked(), "Description");
    Click(manager->draconianButton.get());
    EXPECT_EQ(Shown(), "Wakes its team.");
    EXPECT_EQ(Marked(), "Draconian");

    // The lamb has no draconian text while that tab is the chosen one, so the manager has to
    // change the choice itself and not just the text.
    manager->ShowAlmanacScreen(*lambTile);
    EXPECT_EQ(manager->descriptionType, Type::DESCRIPTION);
    EXPECT_EQ(Shown(), "Animal 4");
    EXPECT_FALSE(manager->draconianButton->activeSelf());
    EXPECT_EQ(Marked(), "Description") << "the fallback is marked";

    // Going back to the dragon brings the button back but not the earlier choice, since the
    // fallback replaced it.
    manager->ShowAlmanacScreen(*dragonTile);
    EXPECT_TRUE(manager->draconianButton->activeSelf());
    EXPECT_EQ(manager->descriptionType, Type::DESCRIPTION);
    EXPECT_EQ(Shown(), "Animal 16");
    EXPECT_EQ(Marked(), "Description");
    Click(manager->statsButton.get());
    EXPECT_EQ(Marked(), "Stats");
}

TEST_F(AlmanacTest, TheRowsShowTheStagesAndARecipeOnlyWithBothInputs) {
    match::AnimalData lamb = Animal(4, 1, 1.2f, ""), sheep = Animal(5, 3, 1.2f, ""),
                      ram = Animal(6, 7, 1.1f, "");
    AlmanacEntry *lambTile = Tile(lamb), *sheepTile = Tile(sheep), *ramTile = Tile(ram);
    for (auto* tile : {lambTile, sheepTile, ramTile}) tile->stages = {lambTile, sheepTile, ramTile};
    sheepTile->input_1 = lambTile;
    sheepTile->input_2 = lambTile;
    ramTile->input_1 = sheepTile;  // only one input
    Frame();

    manager->ShowAlmanacScreen(*sheepTile);
    // Both rows were empty before this first show, so they can be read without waiting for a
    // frame.
    EXPECT_EQ(Ids(manager->stages), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(Ids(manager->recipe), (std::vector<int>{4, 4, 0, 5}))
        << "input, input, arrow, result";

    // The rows now hold copies from the previous show. Destroyed objects stay until the end of a
    // frame, so Frame() has to run before the rows are counted.
    manager->ShowAlmanacScreen(*ramTile);
    Frame();
    EXPECT_EQ(Ids(manager->stages), (std::vector<int>{4, 5, 6})) << "the old copies are gone";
    // With one input missing the row stays fully empty: no arrow, no result and no lone input.
    EXPECT_EQ(Children(manager->recipe), 0u);

    // Goes from three stages to one, which shows that a shorter list leaves no extra tiles behind.
    lambTile->stages = {lambTile};
    manager->ShowAlmanacScreen(*lambTile);
    Frame();
    EXPECT_EQ(Ids(manager->stages), (std::vector<int>{4}));
}

TEST_F(AlmanacTest, ACopyInARowIsATileThatOpensTheSameAnimal) {
    match::AnimalData lamb = Animal(4, 1, 1.2f, ""), sheep = Animal(5, 3, 1.2f, "");
    AlmanacEntry *lambTile = Tile(lamb), *sheepTile = Tile(sheep);
    lambTile->stages = sheepTile->stages = {lambTile, sheepTile};
    sheepTile->input_1 = sheepTile->input_2 = lambTile;
    // Disabled on the original only, so that the check on its copy below can tell whether the copy
    // took over the disabled state.
    lambTile->GetComponent<ui::Button>()->SetEnabled(false);
    Frame();
    manager->ShowAlmanacScreen(*lambTile);
    Frame();

    // Index 1 is the sheep, as the copies keep the order of the stages list.
    engine::GameObject* sheepCopy = manager->stages->childObjects()[1].get();
    EXPECT_TRUE(manager->stages->childObjects()[0]->GetComponent<ui::Button>()->enabled())
        << "copies have every component enabled";
    // The clicked copy belongs to the row that its own click rebuilds, so the handler has to get
    // through the replacement of the object it was called on.
    Click(sheepCopy);
    Frame();
    EXPECT_EQ(Ids(manager->stages), (std::vector<int>{4, 5}));
    EXPECT_EQ(Ids(manager->recipe), (std::vector<int>{4, 4, 0, 5}));
    EXPECT_EQ(Shown(), "POWER: 3\nSPD: 1.2\n");
    Click(manager->descriptionButton.get());
    EXPECT_EQ(Shown(), "Animal 5") << "the tabs describe the copy's animal once it is gone";
}

TEST_F(AlmanacTest, ATilesPictureLoopsItsStartingAnimation) {
    match::AnimalData lamb = Animal(4, 1, 1.2f, "");
    // The animation sits on the child object "Picture", not on the tile itself.
    auto* picture = Tile(lamb)->GetComponentInChildren<gfx::SkeletonAnimation>();
    // Started without looping before the tile has had a frame; the same animation must be looping
    // after it.
    picture->state().SetAnimation(0, "idle", false);
    Frame();
    // An assertion that ends the test, because the next lines dereference the entry.
    ASSERT_NE(picture->state().GetCurrent(0), nullptr);
    EXPECT_EQ(picture->state().GetCurrent(0)->animationName, "idle");
    EXPECT_TRUE(picture->state().GetCurrent(0)->loop);
}

TEST_F(AlmanacTest, TheTabStripShowsOnePanelAndLocksItsButton) {
    auto* strip = ui::CreateUiObject("Strip", canvas);
    // Kept inactive while it is put together: the menu's Awake waits for the activation below and
    // then finds the title and all three tabs in place.
    strip->gameObject().SetActive(false);
    auto* menu = strip->gameObject().AddComponent<TabMenu>();
    menu->title = ui::CreateUiObject("Title", strip)->gameObject().AddComponent<ui::Text>();
    for (const char* name : {"Units", "Rules", "Credits"}) {
        auto* button = ui::CreateUiObject(std::string(name) + "Tab", strip);
        button->gameObject().AddComponent<ui::Image>();
        menu->tabs.push_back({name, button->gameObject().AddComponent<ui::Button>(),
                              ui::CreateUiObject(name, strip)});
    }
    strip->gameObject().SetActive(true);
    Frame();
    // Two characters per tab, then the title: S or - for a shown or hidden panel, b or x for a
    // free or locked button. "Sx-b-b Units" has the first panel open with its button locked and
    // the other two closed and free.
    auto shows = [&] {
        std::string state;
        for (auto& tab : menu->tabs)
            state += std::string(tab.content->gameObject().activeSelf() ? "S" : "-") +
                     (tab.tabButton->interactable() ? "b" : "x");
        return state + " " + menu->title->text();
    };
    EXPECT_EQ(shows(), "Sx-b-b Units");
    // Opening the third tab must also close the first and free its button, which comparing the
    // whole string covers in one check.
    menu->tabs[2].tabButton->onClick.Invoke();
    EXPECT_EQ(shows(), "-b-bSx Credits");
}

}  // namespace
}  // namespace zoo::frontend
