/*
 * Builds the contents of the menu's shop, emotes, leaderboard and almanac screens, plus the navbar
 * pager, the trophy feedback and the tutorial canvas. Template registration comes first: it stores
 * builder functions under string names, and the screens later copy those templates themselves or
 * hand the names to their managers. A screen builder lays out a header and a body, adds its
 * manager component to the screen's object and fills in the manager's fields with the parts just
 * made. Button handlers hold `Ref` handles and test them before use, so a press after the target
 * has gone does nothing. The almanac needs its tile templates registered before it is built,
 * because it copies them at once.
 */
#include "frontend/menu_pages.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "frontend/almanac_entry.h"
#include "frontend/almanac_manager.h"
#include "frontend/emotes_database_manager.h"
#include "frontend/main_menu_manager.h"
#include "frontend/main_menu_scene.h"
#include "frontend/menu_widgets.h"
#include "frontend/nav_button.h"
#include "frontend/navbar_manager.h"
#include "frontend/player_display.h"
#include "frontend/shop_manager.h"
#include "frontend/tab_menu.h"
#include "frontend/trophy_gain_animation.h"
#include "frontend/tutorial_element.h"
#include "frontend/tutorial_manager.h"
#include "gfx/skeleton_animation.h"
#include "gfx/sprite.h"
#include "match/animal_data.h"
#include "match/animal_database.h"
#include "presentation/emote_manager.h"
#include "sdui/sdui_renderer.h"
#include "sdui/widget_drawer.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/canvas_scaler.h"
#include "ui/content_size_fitter.h"
#include "ui/flow_layout_group.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/layout_element.h"
#include "ui/layout_group.h"
#include "ui/rect_mask_2d.h"
#include "ui/scroll_rect.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::frontend {

using engine::GameObject;
using engine::Ref;
using engine::Vec2;
using ui::RectTransform;
using namespace menu_look;

namespace {

// Template names are the link between registration and use: the string given to
// `Templates::Register` has to be the one handed to a manager or to `Instantiate`.
constexpr const char* kLeaderboardRow = "Menu/LeaderboardRow";
constexpr const char* kShopButton = "Menu/ShopButton";
constexpr const char* kTrophyIcon = "Menu/TrophyIcon";
// Serves twice, as the name of the arrow's template and as the name of the sprite that template
// shows.
constexpr const char* kArrowTile = "Almanac/Arrow";
// The two stage names are used to register the templates and again in the tutorial's
// `prefabEntries`; the first stage's button also asks for the second by name.
constexpr const char* kSetUsername = "set_username";
constexpr const char* kStory1 = "story_1";
constexpr float kHeaderHeight = 190.0f;
// Besides the tiles, this height sets the arrow's height and the height of the detail card's two
// rows, so a change here moves the space those rows need on the card.
constexpr Vec2 kTileSize{200, 240};
constexpr float kEmoteEntrySize = 220.0f;
/// Above the menu and the login screen, under the loading overlay and the popups.
constexpr int kTutorialCanvasOrder = 10;

// The extra "Tile/" keeps template names apart from sprite names: the card's sprite is "Almanac/"
// plus the asset, its template "Almanac/Tile/" plus the asset.
std::string TileTemplate(const std::string& asset) {
    return "Almanac/Tile/" + asset;
}

std::shared_ptr<gfx::Sprite> Sprite(const std::string& name) {
    return engine::Resources::Load<gfx::Sprite>(name);
}

// White leaves the sprite's own colours unchanged. A caller can tint the returned image
// afterwards, as the emote's tick does with green.
ui::Image* AddPicture(RectTransform* rect, const std::string& sprite) {
    auto* image = AddImage(rect, ui::Color::white());
    image->SetSprite(Sprite(sprite));
    image->preserveAspect = true;
    return image;
}

// Records the size a layout group should give the object. An existing `LayoutElement` is reused,
// so calling this again changes the hints instead of adding a second component.
void PreferSize(GameObject& object, Vec2 size) {
    auto* hints = object.GetComponent<ui::LayoutElement>();
    if (!hints) hints = object.AddComponent<ui::LayoutElement>();
    hints->SetPreferredWidth(size.x);
    hints->SetPreferredHeight(size.y);
}

struct ScreenParts {
    RectTransform* header;
    RectTransform* body;
};

/// The title bar across the top of a screen and the area below it.
ScreenParts Header(RectTransform& screen, const std::string& title) {
    // Stretched between the top corners, so a width delta of 0 means the screen's full width, and
    // the top pivot makes the 190 units of height extend downward from the edge.
    auto* bar = ui::CreateUiObject("Header", &screen);
    bar->SetAnchors({0, 1}, {1, 1});
    bar->SetPivot({0.5f, 1.0f});
    bar->SetSizeDelta({0, kHeaderHeight});
    AddImage(bar, kBar);
    AddText(MakeAt("Title", bar, {0, 0.5f}, {60, 0}, {700, 150}), "<b>" + title + "</b>", 80,
            kPanel, ui::TextAnchor::MiddleLeft);
    auto* body = MakeFill("Body", &screen);
    // Lowers the body's top edge by the header's height, so the two meet without overlapping.
    body->SetOffsetMax({0, -kHeaderHeight});
    return {bar, body};
}

/// A vertical scroll view filling `area`; gives its content, which grows downward.
RectTransform* VerticalScroll(RectTransform* area, const std::string& name) {
    // The returned content is a direct child of the view that carries the background image.
    // `BuildShopScreen` relies on this when it reaches for the parent to recolour it.
    auto* view = MakeFill(name, area);
    AddImage(view, ui::Color(0, 0, 0, 0));  // takes the drags between the entries
    view->gameObject().AddComponent<ui::RectMask2D>();
    auto* content = ui::CreateUiObject("Content", view);
    // Pinned to the view's top edge at full width with no height of its own. Something on the
    // content has to give it a height before there is anything to scroll; `FlowLayout` does so for
    // the emotes and the almanac.
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1.0f});
    content->SetSizeDelta({0, 0});
    auto* scroll = view->gameObject().AddComponent<ui::ScrollRect>();
    scroll->content = content;
    scroll->viewport = view;
    scroll->horizontal = false;
    return content;
}

/// Children laid left to right and wrapped, the container's height fitted to them.
void FlowLayout(RectTransform* container, float spacing, float margin) {
    // The width stays with the anchors and decides where a line wraps; the fitter then sets the
    // height from the wrapped lines. Without the fitter the scroll content would keep its zero
    // height.
    auto* flow = container->gameObject().AddComponent<ui::FlowLayoutGroup>();
    flow->SetSpacing({spacing, spacing});
    flow->SetPadding({margin, margin, margin, margin});
    flow->SetChildAlignment(ui::TextAnchor::UpperCenter);
    auto* fitter = container->gameObject().AddComponent<ui::ContentSizeFitter>();
    fitter->SetVerticalFit(ui::ContentSizeFitter::FitMode::PreferredSize);
}

/// A tab strip's button. The chosen tab is the one made non-interactable, so its disabled look
/// is the full colour and the tabs that can still be chosen are darkened (not faded: their
/// white labels must read on a pale card as on the screen's colour).
void TabLook(ui::Button& button) {
    // A reference, so the button's own colours are edited in place. Brightness rises from 0.6 at
    // rest through 0.75 under the pointer and 0.85 when pressed to full for the chosen tab. The
    // selected tint equals the resting one, so a tab that merely keeps the input focus does not
    // look chosen.
    ui::Selectable::ColorBlock& tints = button.colors;
    tints.normalColor = ui::Color(0.6f, 0.6f, 0.6f, 1);
    tints.selectedColor = tints.normalColor;
    tints.highlightedColor = ui::Color(0.75f, 0.75f, 0.75f, 1);
    tints.pressedColor = ui::Color(0.85f, 0.85f, 0.85f, 1);
    tints.disabledColor = ui::Color::white();
}

// A top-anchored strip, 940 wide, whose children get their preferred sizes because the group
// controls them but does not expand them. Three 200-wide tiles with two 110-wide arrows and four
// gaps of 16 would take 884, which fits.
ui::HorizontalLayoutGroup* Row(RectTransform* parent, const std::string& name, Vec2 at,
                               float height) {
    auto* row = MakeAt(name, parent, {0.5f, 1.0f}, at, {940, height});
    auto* layout = row->gameObject().AddComponent<ui::HorizontalLayoutGroup>();
    layout->SetSpacing(16);
    layout->SetChildAlignment(ui::TextAnchor::MiddleCenter);
    layout->SetChildControlWidth(true);
    layout->SetChildControlHeight(true);
    layout->SetChildForceExpandWidth(false);
    layout->SetChildForceExpandHeight(false);
    return layout;
}

// --- Templates ---

void RegisterEmoteTemplates() {
    // The emote set comes from the manifest's sprite list, so a picture listed under the emotes
    // folder needs no code here. Without a manifest no emote template is registered.
    auto manifest = engine::Resources::LoadJson("manifest.json");
    if (!manifest) return;
    const std::string folder = EmotesDatabaseManager::kFolder;
    for (const auto& sprite : manifest->value("sprites", nlohmann::json::array())) {
        std::string name = sprite.value("name", "");
        // `rfind` starting at position 0 can match only at the very beginning, which makes this a
        // prefix test; an entry without a name fails it as well.
        if (name.rfind(folder, 0) != 0) continue;
        // The name is captured by value because the builder runs later, when the loop's string is
        // gone.
        engine::Templates::Register(name, [name](GameObject& root) {
            auto* rect = root.AddComponent<RectTransform>();
            rect->SetAnchors({0, 0}, {1, 1});
            rect->SetOffsetMin({0, 0});
            rect->SetOffsetMax({0, 0});
            AddPicture(rect, name);
            root.AddComponent<ui::Button>();
            PreferSize(root, {kEmoteEntrySize, kEmoteEntrySize});
            auto* emote = root.AddComponent<presentation::Emote>();
            auto* tick = MakeAt("Tick", rect, {1, 1}, {0, 0}, {70, 70});
            AddPicture(tick, "Circle")->color = ui::Color(0.25f, 0.7f, 0.35f);
            AddText(MakeFill("Mark", tick), "✓", 48, ui::Color::white());
            // The tick starts hidden, and the emote keeps a pointer to it so that it can be shown
            // later.
            tick->gameObject().SetActive(false);
            emote->tick = &tick->gameObject();
        });
    }
}

void RegisterAlmanacTemplates() {
    for (const auto& [id, animal] : match::AnimalDatabase::Instance()->Entries()) {
        // The builder below keeps this bare pointer, so the database entry has to stay alive for
        // as long as the template can be copied.
        const match::AnimalData* data = animal.get();
        engine::Templates::Register(TileTemplate(data->assetName), [data](GameObject& root) {
            auto* rect = root.AddComponent<RectTransform>();
            rect->SetSizeDelta(kTileSize);
            PreferSize(root, kTileSize);
            AddPicture(rect, "Almanac/" + data->assetName);
            root.AddComponent<ui::Button>();
            // `BuildAlmanacScreen` reads the animal's id back through this field when it links a
            // tile to its recipe.
            root.AddComponent<AlmanacEntry>()->current = data;
            // The portrait is the unit without its name banner (the card's label names it), at
            // its own size: the whole animal sits between the card's rim and its label, clear
            // of the power badge.
            auto* picture = MakeAt("Picture", rect, {0.5f, 1.0f}, {0, -33}, {128, 128});
            // The portrait takes no pointer hits, which leaves them to the card and its button
            // beneath.
            AddPicture(picture, "Almanac/Portrait/" + data->assetName)->raycastTarget = false;
            picture->gameObject().AddComponent<gfx::SkeletonAnimation>()->startingAnimation =
                "idle";
        });
    }
    engine::Templates::Register(kArrowTile, [](GameObject& root) {
        auto* rect = root.AddComponent<RectTransform>();
        PreferSize(root, {110, kTileSize.y});
        AddPicture(rect, kArrowTile)->raycastTarget = false;
    });
}

void RegisterLeaderboardRow() {
    // Texts start empty, and the row component keeps pointers to the parts that change per player.
    // Parts anchored at the right are measured from their right edge: the trophy icon covers 190
    // to 254 units in from the row's edge, and the count 20 to 180, leaving a gap of 10.
    engine::Templates::Register(kLeaderboardRow, [](GameObject& root) {
        auto* rect = root.AddComponent<RectTransform>();
        PreferSize(root, {940, 118});
        AddImage(rect, kPanel);
        auto* row = root.AddComponent<LeaderboardPlayerDisplay>();
        row->rankText = AddText(MakeAt("Rank", rect, {0, 0.5f}, {20, 0}, {130, 100}), "", 52,
                                kAccent, ui::TextAnchor::MiddleCenter);
        row->profilePictureImage =
            AddPicture(MakeAt("Picture", rect, {0, 0.5f}, {160, 0}, {96, 96}), "ProfilePictures/0");
        row->usernameText = AddText(MakeAt("Username", rect, {0, 0.5f}, {280, 0}, {430, 100}), "",
                                    46, kInk, ui::TextAnchor::MiddleLeft);
        AddPicture(MakeAt("TrophyIcon", rect, {1, 0.5f}, {-190, 0}, {64, 64}), "Trophy");
        row->trophiesText = AddText(MakeAt("Trophies", rect, {1, 0.5f}, {-20, 0}, {160, 100}), "",
                                    46, kInk, ui::TextAnchor::MiddleLeft);
    });
    // Copied for the trophy gain feedback. It ignores the pointer, so icons in flight do not block
    // the buttons under them.
    engine::Templates::Register(kTrophyIcon, [](GameObject& root) {
        auto* rect = root.AddComponent<RectTransform>();
        rect->SetSizeDelta({90, 90});
        AddPicture(rect, "Trophy")->raycastTarget = false;
    });
}

/// The shop page's button: its markup children (a picture, a price) stacked as a column.
void RegisterShopButton() {
    // The group sizes its children to their preferred size and centres them, with 16 units of
    // padding and 8 between them. The root's own 320 by 110 is a starting size.
    engine::Templates::Register(kShopButton, [](GameObject& root) {
        auto* rect = root.AddComponent<RectTransform>();
        rect->SetSizeDelta({320, 110});
        AddImage(rect, kAccent);
        root.AddComponent<ui::Button>();
        auto* column = root.AddComponent<ui::VerticalLayoutGroup>();
        column->SetPadding({16, 16, 16, 16});
        column->SetSpacing(8);
        column->SetChildAlignment(ui::TextAnchor::MiddleCenter);
        column->SetChildControlWidth(true);
        column->SetChildControlHeight(true);
        column->SetChildForceExpandWidth(false);
        column->SetChildForceExpandHeight(false);
        // The inline page leaves the label empty; it stays out of the column.
        auto* label = AddText(MakeFill("Label", rect), "", 40, ui::Color::white());
        label->gameObject().AddComponent<ui::LayoutElement>()->SetIgnoreLayout(true);
    });
}

/// A full-screen stage: a dimmed backdrop that takes every press, and a card.
RectTransform* StageCard(GameObject& root, const std::string& picture, const std::string& text) {
    // Returns the card so that the caller can put its buttons along the bottom. From the card's
    // top the picture ends at 535 and the text runs from 560 to 920. A button 160 high placed 60
    // above the bottom of the 1180-high card starts at 960, which leaves 40 clear.
    auto* rect = root.AddComponent<RectTransform>();
    rect->SetAnchors({0, 0}, {1, 1});
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    AddImage(rect, ui::Color(0, 0, 0, 0.65f));
    auto* card = MakeAt("Card", rect, {0.5f, 0.5f}, {0, 0}, {960, 1180});
    AddImage(card, kPanel);
    AddPicture(MakeAt("Picture", card, {0.5f, 1.0f}, {0, -40}, {880, 495}), picture);
    AddText(MakeAt("Text", card, {0.5f, 1.0f}, {0, -560}, {860, 360}), text, 50, kInk);
    return card;
}

void RegisterTutorialStages() {
    engine::Templates::Register(kSetUsername, [](GameObject& root) {
        auto* card = StageCard(root, "Tutorial/set_username",
                               "<b>Welcome to Zoovanta!</b>\nYour name shows on the leaderboard "
                               "and to every player you meet in a match.");
        auto* element = root.AddComponent<TutorialElement>();
        // A handle to the stage's own component, so the handler can tell whether the stage still
        // exists when the press arrives. The manager is looked up at that moment, not captured
        // here, since it is not set while the template is being built.
        Ref<TutorialElement> self(element);
        MakeButton("Continue", card, {0.5f, 0.0f}, {0, 60}, {520, 160}, "<b>Continue</b>", kAccent,
                   64)
            ->onClick.Subscribe([self] {
                if (self && self->manager) self->manager->ShowStagePrefab(kStory1);
            });
    });
    engine::Templates::Register(kStory1, [](GameObject& root) {
        auto* card = StageCard(root, "Tutorial/story_1",
                               "A lamb and a capybara set out to guard the farm. Merge two alike "
                               "to grow them, and send them down the field!");
        auto* element = root.AddComponent<Story1Element>();
        Ref<Story1Element> self(element);
        // Hidden until the backend leaves the story standing.
        auto* actions = MakeAt("StalledActions", card, {0.5f, 0.0f}, {0, 60}, {880, 160});
        MakeButton("TryAgain", actions, {0, 0.5f}, {0, 0}, {520, 160}, "<b>Try again</b>", kAccent,
                   64)
            ->onClick.Subscribe([self] {
                if (self) self->TryAgain();
            });
        MakeButton("Later", actions, {1, 0.5f}, {0, 0}, {320, 160}, "Later", kMuted, 56)
            ->onClick.Subscribe([self] {
                if (self) self->Later();
            });
        actions->gameObject().SetActive(false);
        // The element keeps the hidden group, not the single buttons, so both choices appear or
        // disappear together.
        element->stalledActions = &actions->gameObject();
    });
}

// --- The almanac's grid ---

struct AlmanacTab {
    std::string title;
    std::vector<std::vector<int>> lines;
};

// Reads the almanac's layout: tabs holding lines of animal ids. A missing file gives an empty
// list, and missing keys become an empty title or no lines, so the screen can still be built.
std::vector<AlmanacTab> ReadAlmanacTabs() {
    std::vector<AlmanacTab> tabs;
    auto json = engine::Resources::LoadJson("almanac.json");
    if (!json) return tabs;
    for (const auto& tab : json->value("tabs", nlohmann::json::array())) {
        AlmanacTab read{tab.value("title", ""), {}};
        for (const auto& line : tab.value("lines", nlohmann::json::array())) {
            std::vector<int> ids;
            // Values that are not whole numbers are dropped while the rest of the line keeps its
            // order.
            for (const auto& id : line)
                if (id.is_number_integer()) ids.push_back(id.get<int>());
            read.lines.push_back(std::move(ids));
        }
        tabs.push_back(std::move(read));
    }
    return tabs;
}

/// The two tiles an animal is merged from: the catalog's first recipe for it made within its
/// own line, else its first recipe at all.
std::pair<int, int> RecipeInputs(int id, const std::vector<int>& line) {
    // A first value of 0 stands for nothing found yet, and {0, 0} is returned when no recipe
    // yields the animal. Suppose animal 4 is made by 7 with 2 and also by 3 with 3, and the line
    // is 3, 4. The pair {7, 2} may be remembered first, but {3, 3} is returned because 3 is in the
    // line. Only the recipe's holder is tested against the line, not its input.
    std::pair<int, int> first{0, 0};
    for (const auto& [holderId, holder] : match::AnimalDatabase::Instance()->Entries())
        for (const auto& recipe : holder->recipes) {
            if (recipe.outputId != id) continue;
            if (!first.first) first = {holderId, recipe.inputId};
            if (std::find(line.begin(), line.end(), holderId) != line.end())
                return {holderId, recipe.inputId};
        }
    return first;
}

}  // namespace

// Has to run before the almanac screen is built and before a manager copies a template by name.
// The five calls do not depend on one another, so their order is free.
void RegisterMenuTemplates() {
    RegisterEmoteTemplates();
    RegisterAlmanacTemplates();
    RegisterLeaderboardRow();
    RegisterTutorialStages();
    RegisterShopButton();
}

void BuildShopScreen(MainMenuSceneParts& parts, RectTransform& screen) {
    auto [header, body] = Header(screen, "Shop");
    auto* gems = MakeAt("Gems", header, {1, 0.5f}, {-40, 0}, {300, 110});
    AddPicture(MakeAt("GemIcon", gems, {0, 0.5f}, {0, 0}, {90, 90}), "Gem");
    auto* counter = gems->gameObject().AddComponent<GemsDisplay>();
    counter->gemsText = AddText(MakeAt("Count", gems, {1, 0.5f}, {0, 0}, {200, 110}), "", 64, kGold,
                                ui::TextAnchor::MiddleRight);

    // The page is both the object that carries the renderer and the container given to
    // `ShopManager`, so the drawn markup scrolls inside this view.
    auto* page = VerticalScroll(body, "Page");
    // The page's markup is drawn in ink, so it sits on paper.
    if (auto* paper = page->transform().parent()->gameObject().GetComponent<ui::Image>())
        paper->color = kPanel;
    auto* renderer = page->gameObject().AddComponent<sdui::SDUIRenderer>();
    // A copy, so the shop's own button template does not leak into the shared look that other
    // parts of the menu use.
    sdui::ElementTemplates look = parts.look;
    look.buttonPrefab = kShopButton;
    renderer->drawer = std::make_shared<sdui::WidgetMarkupDrawer>(look);
    auto* shop = screen.gameObject().AddComponent<ShopManager>();
    shop->sduiRenderer = renderer;
    shop->shopContainer = &page->transform();
}

void BuildEmotesScreen(MainMenuSceneParts&, RectTransform& screen) {
    RectTransform* body = Header(screen, "Emotes").body;
    AddText(MakeAt("Hint", body, {0.5f, 1.0f}, {0, -30}, {960, 130}),
            "Tap an emote to take it into your matches, up to three.", 44, kPanel);
    auto* listArea = MakeFill("ListArea", body);
    // The hint ends 160 below the body's top (30 down plus 130 high), so the list starts at 170.
    listArea->SetOffsetMax({0, -170});
    auto* list = VerticalScroll(listArea, "List");
    FlowLayout(list, 40, 40);
    auto* collection = screen.gameObject().AddComponent<EmotesDatabaseManager>();
    collection->my_emotes = &list->transform();
}

void BuildLeaderboardScreen(MainMenuSceneParts&, RectTransform& screen) {
    auto [header, body] = Header(screen, "Leaderboard");
    auto* board = screen.gameObject().AddComponent<LeaderboardManager>();
    // The board sits on the screen's object and may be destroyed before the button's handler is;
    // the handle lets the handler notice.
    Ref<LeaderboardManager> self(board);
    MakeButton("Refresh", header, {1, 0.5f}, {-40, 0}, {260, 120}, "Refresh", kAccent, 48)
        ->onClick.Subscribe([self] {
            if (self) self->RefreshLeaderboard();
        });
    // Rows stretch to the list's width less 70 on either side but keep their preferred height of
    // 118, so with the spacing a new row starts every 130 units. This list does not scroll.
    auto* list = MakeFill("Rows", body);
    auto* layout = list->gameObject().AddComponent<ui::VerticalLayoutGroup>();
    layout->SetSpacing(12);
    layout->SetPadding({70, 70, 30, 30});
    layout->SetChildAlignment(ui::TextAnchor::UpperCenter);
    layout->SetChildControlWidth(true);
    layout->SetChildControlHeight(true);
    layout->SetChildForceExpandWidth(true);
    layout->SetChildForceExpandHeight(false);
    board->itemPrefab = kLeaderboardRow;
    board->container = &list->transform();
}

// Works in two passes. The first makes the tabs and their tiles, and the second links tiles to one
// another, because a stage or a recipe input may be a tile made later or on another tab.
void BuildAlmanacScreen(MainMenuSceneParts&, RectTransform& screen) {
    RectTransform* body = Header(screen, "Almanac").body;
    auto* strip = screen.gameObject().AddComponent<TabMenu>();
    auto* tabBar = MakeAt("Tabs", body, {0.5f, 1.0f}, {0, -20}, {960, 110});
    strip->title =
        AddText(MakeAt("TabTitle", body, {0.5f, 1.0f}, {0, -140}, {960, 70}), "", 44, kPanel);
    auto* manager = screen.gameObject().AddComponent<AlmanacManager>();

    // Finds a tile by animal id for the linking pass, whichever tab it is on. `lineOf` separately
    // remembers the line each copy was made for.
    std::map<int, AlmanacEntry*> tiles;
    std::vector<std::pair<AlmanacEntry*, std::vector<int>>> lineOf;
    const std::vector<AlmanacTab> tabs = ReadAlmanacTabs();
    for (std::size_t t = 0; t < tabs.size(); ++t) {
        // The strip's 960 units are shared equally, with 16 left as a gap: three tabs get 320 each
        // and buttons 304 wide. The division sits inside the loop, so it is not reached when there
        // are no tabs.
        float width = 960.0f / static_cast<float>(tabs.size());
        auto* button =
            MakeButton(tabs[t].title + "Tab", tabBar, {0, 0.5f}, {width * static_cast<float>(t), 0},
                       {width - 16, 100}, tabs[t].title, kAccent, 44);
        TabLook(*button);
        auto* area = MakeFill(tabs[t].title, body);
        // Clears the tab buttons, which end at 130, and the tab title, which ends at 210.
        area->SetOffsetMax({0, -220});
        auto* grid = VerticalScroll(area, "Grid");
        FlowLayout(grid, 24, 30);
        strip->tabs.push_back({tabs[t].title, button, area});
        for (const auto& line : tabs[t].lines)
            for (int id : line) {
                const match::AnimalData* animal =
                    match::AnimalDatabase::Instance()->GetAnimalDataById(id);
                // An id the database does not know is left out, and the rest of the line still
                // gets its tiles.
                if (!animal) continue;
                auto* copy = engine::Templates::Instantiate(TileTemplate(animal->assetName),
                                                            &grid->transform());
                if (auto* tile = copy ? copy->GetComponent<AlmanacEntry>() : nullptr) {
                    // If an id is listed twice, both copies stay in `lineOf` and get their links,
                    // but the map keeps the later one, so links from other tiles lead there.
                    tiles[id] = tile;
                    lineOf.emplace_back(tile, line);
                }
            }
    }
    for (auto& [tile, line] : lineOf) {
        // Stages follow the order of the line and include the tile itself. Ids without a tile are
        // passed over.
        for (int id : line)
            if (tiles.count(id)) tile->stages.emplace_back(tiles[id]);
        auto [holder, input] = RecipeInputs(tile->current->id, line);
        // The inputs are set as a pair or not at all. A recipe that merges two alike gives the
        // same tile for both.
        if (tiles.count(holder) && tiles.count(input)) {
            tile->input_1 = tiles[holder];
            tile->input_2 = tiles[input];
        }
    }

    // The detail panel, over the grid.
    auto* panel = MakeFill("Detail", &screen);
    // The panel is a child of the screen, not of a tab's area, so it stays available whichever tab
    // is chosen.
    AddImage(panel, ui::Color(0, 0, 0, 0.6f));
    auto* card = MakeAt("Card", panel, {0.5f, 0.5f}, {0, 0}, {1000, 1400});
    AddImage(card, kPanel);
    Ref<GameObject> panelObject(&panel->gameObject());
    MakeButton("Close", card, {1, 1}, {-20, -20}, {110, 110}, "X", kMuted, 56)
        ->onClick.Subscribe([panelObject] {
            if (panelObject) panelObject->SetActive(false);
        });
    AddText(MakeAt("StagesTitle", card, {0.5f, 1.0f}, {0, -40}, {700, 70}), "<b>Stages</b>", 48,
            kInk);
    // Going down the card, the stages row covers 120 to 360, the recipe row 470 to 710, the tabs
    // 740 to 850 and the description 880 to 1340, out of 1400. A taller tile would push a row into
    // the heading or tabs below it.
    auto* stages = Row(card, "Stages", {0, -120}, kTileSize.y);
    AddText(MakeAt("RecipeTitle", card, {0.5f, 1.0f}, {0, -390}, {700, 70}), "<b>Recipe</b>", 48,
            kInk);
    auto* recipe = Row(card, "Recipe", {0, -470}, kTileSize.y);
    auto* buttons = MakeAt("DescriptionTabs", card, {0.5f, 1.0f}, {0, -740}, {940, 110});
    // The name doubles as object name and label. Buttons 300 wide at 0, 320 and 640 leave gaps of
    // 20 and end exactly at the strip's 940.
    auto tab = [&](const char* name, float x) {
        auto* button = MakeButton(name, buttons, {0, 0.5f}, {x, 0}, {300, 100}, name, kAccent, 40);
        TabLook(*button);
        return &button->gameObject();
    };
    manager->statsButton = tab("Stats", 0);
    manager->descriptionButton = tab("Description", 320);
    manager->draconianButton = tab("Draconian", 640);
    manager->descriptionText =
        AddText(MakeAt("Description", card, {0.5f, 1.0f}, {0, -880}, {900, 460}), "", 46, kInk,
                ui::TextAnchor::UpperLeft);
    manager->almanacEntry = &panel->gameObject();
    manager->stages = &stages->gameObject();
    manager->recipe = &recipe->gameObject();
    manager->arrow = kArrowTile;
    // The panel starts closed; the manager reaches it through `almanacEntry`, and the close button
    // hides it again without destroying it.
    panel->gameObject().SetActive(false);
}

void AddNavbarPager(MainMenuSceneParts& parts) {
    if (!parts.menuRoot || !parts.screensRow || !parts.navbar) return;
    // Indexed by `MenuScreen`, so the order must match the enum. The array size limits the count
    // but would not catch two icons swapped.
    static const char* const kIcons[kMenuScreenCount] = {"Gem", "Emotes/happy", "Avatar", "Trophy",
                                                         "Almanac/Lamb"};
    auto* navbar = parts.menuRoot->gameObject().AddComponent<NavbarManager>();
    Ref<NavbarManager> pager(navbar);
    navbar->group = parts.screensRow;
    navbar->bottomNavbarContainer = &parts.navbar->gameObject();
    for (int i = 0; i < kMenuScreenCount; ++i) {
        ui::Button* tab = parts.tabs[i];
        // A tab without a button or a screen is skipped, and the others keep their own index and
        // icon.
        if (!tab || !parts.screens[i]) continue;
        GameObject& object = tab->gameObject();
        // The focused tab shows by its label and lifted icon; no tab keeps a lit background.
        if (auto* background = object.GetComponent<ui::Image>()) background->color = kBar;
        auto* button = object.AddComponent<NavButton>();
        // The parts are found by the child names the scene builder gives them. Renaming "Label" or
        // "Icon" there would leave these fields unset, and the checks below would then skip the
        // label or icon without an error.
        for (auto& child : object.childObjects()) {
            if (child->name() == "Label") button->text = child->GetComponent<ui::Text>();
            if (child->name() == "Icon")
                button->icon = child->GetComponent<ui::HorizontalLayoutGroup>();
        }
        if (auto* icon =
                button->icon ? button->icon->GetComponentInChildren<ui::Image>() : nullptr) {
            icon->SetSprite(Sprite(kIcons[i]));
            icon->color = ui::Color::white();
            icon->preserveAspect = true;
        }
        button->screen = &parts.screens[i]->gameObject();
        // The starting look has to agree with the starting focus: the home tab keeps its label,
        // and the other tabs have theirs hidden.
        if (i == static_cast<int>(MenuScreen::Home))
            navbar->focused = button;
        else if (button->text)
            button->text->gameObject().SetActive(false);
        // The pager is told which tab to focus by its object, and both handles are tested because
        // the pager and the tab are separate objects with separate lifetimes.
        Ref<GameObject> target(&object);
        tab->onClick.Subscribe([pager, target] {
            if (pager && target) pager->Focus(target.get());
        });
    }
}

void AddHomeOverlays(MainMenuSceneParts& parts) {
    // The home screen's counter shows the trophy that the flights land in.
    if (RectTransform* home = parts.screens[static_cast<int>(MenuScreen::Home)])
        for (auto* image : home->gameObject().GetComponentsInChildren<ui::Image>(true))
            if (image->gameObject().name() == "TrophyIcon") {
                image->SetSprite(Sprite("Trophy"));
                image->color = ui::Color::white();
                image->preserveAspect = true;
            }
    if (parts.menuRoot && parts.mainMenu) {
        auto* panel = MakeFill("TrophyFeedback", parts.menuRoot);
        // Switched off before the component is added, so `TrophyGainAnimation` does not wake until
        // its fields are set. Activating the panel earlier would wake it with null parts.
        panel->gameObject().SetActive(false);
        auto* group = panel->gameObject().AddComponent<ui::CanvasGroup>();
        // A small marker, 120 above the middle, whose position serves as the feedback's centre; it
        // draws nothing itself.
        auto* centre = MakeAt("Centre", panel, {0.5f, 0.5f}, {0, 120}, {10, 10});
        // In the arena's free upper part: the title below it stays readable.
        auto* delta = MakeAt("Delta", panel, {0.5f, 0.5f}, {0, 450}, {700, 220});
        auto* text = AddText(delta, "", 150, kGold);
        text->SetFontStyle(ui::FontStyle::Bold);
        delta->gameObject().SetActive(false);
        auto* pool = MakeFill("Pool", panel);
        auto* feedback = panel->gameObject().AddComponent<TrophyGainAnimation>();
        feedback->canvasGroup = group;
        feedback->centerOrigin = centre;
        feedback->deltaText = text;
        feedback->trophyIconTemplate = kTrophyIcon;
        feedback->trophyPoolContainer = pool;
        panel->gameObject().SetActive(true);  // wakes with its parts: hidden, the pool made
        parts.mainMenu->trophyFlyFeedback = feedback;
    }

    // The tutorial outlives the menu scene, so its canvas goes with it.
    auto* tutorialCanvas = MakeCanvas("TutorialCanvas", kTutorialCanvasOrder);
    GameObject& object = tutorialCanvas->gameObject();
    // The same order as for the trophy panel: the object is inactive while `TutorialManager` gets
    // its stage names and parent, and waking comes last.
    object.SetActive(false);
    auto* tutorial = object.AddComponent<TutorialManager>();
    tutorial->prefabEntries = {kSetUsername, kStory1};
    // Stages are placed under this canvas, so they are drawn at its sorting order and not at the
    // menu's.
    tutorial->uiParent = &object.transform();
    object.SetActive(true);
}

}  // namespace zoo::frontend
