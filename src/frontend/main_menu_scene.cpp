/*
 * Builds the client's whole menu scene in code: title, row of screens with its navbar, login
 * panel, loading overlay, popups and, last, the MainMenuManager. The build functions collect their
 * widgets in two structs, one copied into the manager and one returned to the caller. Screen
 * builders and extensions come from a process-wide registry that is read only during a build, so
 * they must be registered before BuildMainMenuClient runs. The manager stays inactive until its
 * references are set and the extensions have run.
 */
#include "frontend/main_menu_scene.h"

#include <vector>

#include "backend/supabase.h"
#include "engine/game_object.h"
#include "frontend/login_screen.h"
#include "frontend/main_menu_manager.h"
#include "frontend/menu_widgets.h"
#include "presentation/loading_screen.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/sdui_look.h"
#include "sdui/warning_screen.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/event_system.h"
#include "ui/image.h"
#include "ui/layout_group.h"
#include "ui/rect_mask_2d.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::frontend {

using engine::Vec2;
using namespace menu_look;

namespace {

// Used for both the navbar's height and the viewport's bottom offset, so the two meet without a
// gap or overlap.
constexpr float kNavbarHeight = 200.0f;

// Screens are indexed by the MenuScreen value, and an empty entry means no builder was set.
// Extensions run in the order they were added.
struct Registry {
    std::array<MenuScreenBuilder, kMenuScreenCount> screens;
    std::vector<MenuSceneExtension> extensions;
};

// Constructed on first use, so registering from another file's static initialiser works whatever
// the initialisation order.
Registry& Setup() {
    static Registry registry;
    return registry;
}

// Makes the panel invisible and closed to input without deactivating its object. Whoever shows it
// has to change all three values, not just alpha.
ui::CanvasGroup* HiddenGroup(ui::RectTransform* rect) {
    auto* group = rect->gameObject().AddComponent<ui::CanvasGroup>();
    group->alpha = 0.0f;
    group->interactable = false;
    group->blocksRaycasts = false;
    return group;
}

/// What the builders make for the manager, which is made after them: its first frame (the
/// start-up step) must find every other part of the scene started.
struct ManagerParts {
    engine::Ref<ui::CanvasGroup> homeUI;
    engine::Ref<engine::GameObject> loginButtonsContainer;
    engine::Ref<ui::Text> usernameText;
    engine::Ref<ui::Text> trophiesText;
    engine::Ref<ui::Text> titleConnectionStatusText;
    engine::Ref<ui::Button> clickToStartButton;
};

/// The title: the game's name, and in the login buttons' container the start button with the
/// status line.
void BuildTitle(ManagerParts& menu) {
    auto* canvas = MakeCanvas("TitleCanvas", 0);
    AddImage(MakeFill("Background", canvas), kBackground);
    auto* logo = MakeAt("Logo", canvas, {0.5f, 0.5f}, {0, 380}, {1000, 260});
    AddText(logo, "<b>Zoovanta</b>", 150, kPanel);
    auto* tagline = MakeAt("Tagline", canvas, {0.5f, 0.5f}, {0, 200}, {1000, 100});
    AddText(tagline, "Merge. Deploy. Stampede.", 52, kGold);

    auto* buttons = MakeFill("LoginButtons", canvas);
    // The container holds both the start button and the status line, so the manager can switch
    // them together through one object.
    menu.loginButtonsContainer = &buttons->gameObject();
    auto* start = MakeFill("ClickToStart", buttons);
    // A fully transparent image gives the button a surface over the whole container while the
    // title behind it stays visible.
    AddImage(start, ui::Color(0, 0, 0, 0));
    auto* button = start->gameObject().AddComponent<ui::Button>();
    // Taps do nothing until other code enables the button.
    button->SetInteractable(false);
    menu.clickToStartButton = button;
    auto* status = MakeAt("Status", buttons, {0.5f, 0.0f}, {0, 360}, {1000, 120});
    menu.titleConnectionStatusText = AddText(status, "", 64, kPanel);
}

/// The home screen's own content: the player's name and trophies, and the play button.
void BuildHomeContent(ManagerParts& menu, ui::RectTransform* home) {
    auto* top = ui::CreateUiObject("TopBar", home);
    // Anchored across the top edge, so the width is relative: in a parent 1080 wide the bar is
    // 1080 - 80 = 1000, with 40 free on each side. The height is a fixed 170, starting 50 below
    // the top.
    top->SetAnchors({0, 1}, {1, 1});
    top->SetPivot({0.5f, 1.0f});
    top->SetSizeDelta({-80, 170});
    top->SetAnchoredPosition({0, -50});
    AddImage(top, kBar);
    auto* name = MakeAt("Username", top, {0, 0.5f}, {50, 0}, {560, 120});
    menu.usernameText = AddText(name, "", 60, kPanel, ui::TextAnchor::MiddleLeft);
    auto* icon = MakeAt("TrophyIcon", top, {1, 0.5f}, {-280, 0}, {80, 80});
    AddImage(icon, kGold);
    // Centred on its own middle: a won match's trophies land on the rectangle's pivot, and the
    // counter's punch grows around it.
    auto* trophies = MakeAt("Trophies", top, {1, 0.5f}, {-145, 0}, {230, 120});
    trophies->SetPivot({0.5f, 0.5f});
    menu.trophiesText = AddText(trophies, "", 64, kGold);

    auto* arena = MakeAt("Arena", home, {0.5f, 0.5f}, {0, 120}, {760, 760});
    AddImage(arena, ui::Color(1, 1, 1, 0.12f));
    AddText(MakeFill("Label", arena), "<b>Zoovanta</b>\n<size=50>1 vs 1 arena</size>", 110, kPanel);

    auto* play = MakeButton("PlayButton", home, {0.5f, 0.0f}, {0, 140}, {640, 210}, "<b>Play</b>",
                            kAccent, 96);
    // The manager is looked up at click time, because it does not exist yet when this button is
    // built.
    play->onClick.Subscribe([] {
        if (auto* manager = MainMenuManager::instance()) manager->StartMatchMaking();
    });
}

void BuildPlaceholder(MenuScreen which, ui::RectTransform* screen) {
    AddText(MakeFill("Placeholder", screen), MenuScreenName(which), 72, kMuted);
}

/// The menu root: the viewport with the row of screens, and the navbar of tabs.
void BuildMenuRoot(MainMenuSceneParts& parts, ManagerParts& menu) {
    auto* canvas = MakeCanvas("MenuCanvas", 1);
    auto* root = MakeFill("MainMenu", canvas);
    parts.menuRoot = root;
    AddImage(root, kBackground);
    // The whole menu root, navbar included, starts hidden; the manager receives this group as
    // homeUI.
    menu.homeUI = HiddenGroup(root);

    auto* viewport = MakeFill("Viewport", root);
    // Lifts the bottom edge above the navbar. The mask then clips the neighbouring screens, which
    // lie beside the viewport in the row.
    viewport->SetOffsetMin({0, kNavbarHeight});
    viewport->gameObject().AddComponent<ui::RectMask2D>();
    parts.viewport = viewport;
    auto* row = MakeFill("Screens", viewport);
    row->SetPivot({0.0f, 0.5f});
    parts.screensRow = row;

    auto* navbar = ui::CreateUiObject("Navbar", root);
    navbar->SetAnchors({0, 0}, {1, 0});
    navbar->SetPivot({0.5f, 0.0f});
    navbar->SetSizeDelta({0, kNavbarHeight});
    AddImage(navbar, kBar);
    auto* layout = navbar->gameObject().AddComponent<ui::HorizontalLayoutGroup>();
    // The tabs share the bar's width and fill its height. With five tabs in a bar 1080 wide, 12 of
    // padding and 24 of spacing leave 1044, about 209 each.
    layout->SetChildControlWidth(true);
    layout->SetChildControlHeight(true);
    layout->SetChildForceExpandWidth(true);
    layout->SetChildForceExpandHeight(true);
    layout->SetSpacing(6);
    layout->SetPadding({6, 6, 6, 6});
    parts.navbar = navbar;

    // The index is cast to MenuScreen and also indexes the arrays, so the enum values must run
    // from 0 without gaps.
    for (int i = 0; i < kMenuScreenCount; ++i) {
        const auto which = static_cast<MenuScreen>(i);
        const std::string name = MenuScreenName(which);
        auto* screen = ui::CreateUiObject(name + "Screen", row);
        // Anchors beyond 1 place each screen a full row width after the one before: screen 2 spans
        // 2 to 3. If Home has the value 2, the row's anchors below become -2 to -1, which brings
        // that screen to 0 to 1 of the viewport.
        screen->SetAnchors({static_cast<float>(i), 0}, {static_cast<float>(i + 1), 1});
        screen->SetOffsetMin({0, 0});
        screen->SetOffsetMax({0, 0});
        parts.screens[i] = screen;

        auto* tab = ui::CreateUiObject(name + "Tab", navbar);
        // Home's tab starts highlighted to match the row's starting position.
        AddImage(tab, which == MenuScreen::Home ? kBackground : kBar);
        parts.tabs[i] = tab->gameObject().AddComponent<ui::Button>();
        auto* icon = MakeAt("Icon", tab, {0.5f, 1.0f}, {0, -20}, {90, 90});
        icon->gameObject().AddComponent<ui::HorizontalLayoutGroup>()->SetChildAlignment(
            ui::TextAnchor::MiddleCenter);
        AddImage(MakeAt("IconImage", icon, {0.5f, 0.5f}, {0, 0}, {80, 80}), kMuted);
        auto* label = ui::CreateUiObject("Label", tab);
        label->SetAnchors({0, 0}, {1, 0});
        label->SetPivot({0.5f, 0.0f});
        label->SetSizeDelta({0, 60});
        label->SetAnchoredPosition({0, 14});
        AddText(label, name, 30, kPanel);
    }
    // The home screen is the one shown: the row moves one viewport width per screen before it.
    row->SetAnchors({-static_cast<float>(MenuScreen::Home), 0},
                    {1 - static_cast<float>(MenuScreen::Home), 1});
}

void BuildLoginScreen(MainMenuSceneParts& parts) {
    auto* canvas = MakeCanvas("LoginCanvas", 5);
    auto* panel = MakeFill("LoginScreen", canvas);
    // The low alpha lets the title show through behind the login panel.
    AddImage(panel, ui::Color(0.05f, 0.12f, 0.14f, 0.45f));
    HiddenGroup(panel);
    parts.loginScreen = panel->gameObject().AddComponent<LoginScreen>();
}

void BuildLoadingOverlay() {
    auto* canvas = MakeCanvas("LoadingCanvas", 20);
    auto* panel = MakeFill("LoadingScreen", canvas);
    AddImage(panel, ui::Color(0.04f, 0.10f, 0.12f, 0.82f));
    HiddenGroup(panel);
    auto* message = MakeAt("Message", panel, {0.5f, 0.5f}, {0, 60}, {1000, 140});
    AddText(message, "", 64, kPanel);
    auto* cancel = MakeButton("Cancel", panel, {0.5f, 0.5f}, {0, -160}, {420, 140}, "Cancel",
                              ui::Color(0.75f, 0.30f, 0.28f), 56);
    auto* overlay = panel->gameObject().AddComponent<presentation::LoadingScreen>();
    overlay->cancelButton = cancel;
    overlay->loadingText = message->gameObject().GetComponent<ui::Text>();
    // The handler keeps a reference it can test, not the raw pointer, so a click after the overlay
    // is destroyed does nothing.
    engine::Ref<presentation::LoadingScreen> ref(overlay);
    cancel->onClick.Subscribe([ref] {
        if (ref) ref->StopMatchmaking();
    });
}

}  // namespace

const char* MenuScreenName(MenuScreen screen) {
    // The names also serve as tab labels, placeholder texts and object name prefixes. A value
    // outside the enum falls through to the empty string.
    switch (screen) {
        case MenuScreen::Shop:
            return "Shop";
        case MenuScreen::Emotes:
            return "Emotes";
        case MenuScreen::Home:
            return "Home";
        case MenuScreen::Leaderboard:
            return "Leaderboard";
        case MenuScreen::Almanac:
            return "Almanac";
    }
    return "";
}

// A second call for the same screen replaces the first builder, and an empty one brings back the
// default. A menu already built does not change.
void MainMenuSceneSetup::SetScreenBuilder(MenuScreen screen, MenuScreenBuilder builder) {
    Setup().screens[static_cast<int>(screen)] = std::move(builder);
}

// Extensions add up rather than replace each other: one added twice runs twice per build.
void MainMenuSceneSetup::AddExtension(MenuSceneExtension extension) {
    Setup().extensions.push_back(std::move(extension));
}

// Drops all builders and extensions together; scenes already built keep their content.
void MainMenuSceneSetup::Reset() {
    Setup() = Registry{};
}

MainMenuSceneParts BuildMainMenuClient(engine::Scene& scene, const ClientSettings& settings) {
    MainMenuSceneParts parts;
    parts.scene = &scene;
    parts.settings = settings;
    // A root kept from an earlier menu holds what the start-up step put over the settings (the
    // environment's backend); the screens built now call it before that step runs again.
    auto* root = engine::FindObjectOfType<backend::Supabase>(true);
    // The empty URL marks a root not yet configured, and the three values are then set together. A
    // root that has a URL keeps all of its own, so settings of two backends are not mixed.
    if (root && root->supabaseUrl.empty()) {
        root->supabaseUrl = settings.supabaseUrl;
        root->supabaseAnonKey = settings.supabaseAnonKey;
        root->guestEmailDomain = settings.guestEmailDomain;
    }
    engine::GameObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    // Filled in before any screen builder runs, so builders can use the look from parts.
    parts.look = sdui::RegisterSduiLook();

    ManagerParts refs;
    BuildTitle(refs);
    BuildMenuRoot(parts, refs);
    // Home's own content comes first, so a builder registered for Home adds to it rather than
    // replacing it.
    BuildHomeContent(refs, parts.Screen(MenuScreen::Home));
    for (int i = 0; i < kMenuScreenCount; ++i) {
        // Home without a builder gets no placeholder, as it already has its content.
        if (const auto& builder = Setup().screens[i]) {
            builder(parts, *parts.screens[i]);
        } else if (static_cast<MenuScreen>(i) != MenuScreen::Home) {
            BuildPlaceholder(static_cast<MenuScreen>(i), parts.screens[i]);
        }
    }
    BuildLoginScreen(parts);
    BuildLoadingOverlay();
    parts.popupCanvas = MakeCanvas("PopupCanvas", 30);

    auto* popups = engine::GameObject::Create("PopupQueue");
    auto* queue = popups->AddComponent<sdui::PopupQueueManager>();
    queue->popupPrefab = sdui::kPopupTemplate;
    queue->canvasTransform = &parts.popupCanvas->transform();
    popups->AddComponent<sdui::WarningScreen>();

    auto* managerObject = engine::GameObject::Create("MainMenuManager");
    // Inactive while its fields are filled, so the manager does not start with references still
    // empty.
    managerObject->SetActive(false);
    MainMenuManager* manager = managerObject->AddComponent<MainMenuManager>();
    manager->homeUI = refs.homeUI;
    manager->loginButtonsContainer = refs.loginButtonsContainer;
    manager->usernameText = refs.usernameText;
    manager->trophiesText = refs.trophiesText;
    manager->titleConnectionStatusText = refs.titleConnectionStatusText;
    manager->clickToStartButton = refs.clickToStartButton;
    manager->gameServerHostMarker = settings.gameServerHostMarker;
    manager->gameWebPageUrl = settings.gameWebPageUrl;
    parts.mainMenu = manager;
    // Extensions see the manager with its references set but not yet active, so what they change
    // on it is in place when it starts. They must not add extensions or reset the registry from
    // here, as that would invalidate this loop.
    for (const auto& extension : Setup().extensions) extension(parts);
    managerObject->SetActive(true);
    return parts;
}

}  // namespace zoo::frontend
