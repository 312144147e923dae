/*
 * Builds the client's view of the game scene in code: camera, board pictures, HUD, merge grid,
 * tools, match overlay, loading screen and effect pools. BuildGameView calls the builders in
 * drawing order, since later siblings of a canvas draw over earlier ones. The small helpers at the
 * top create placed or stretched rectangles, pictures and texts, and the builders wire these into
 * the display components. Two shared pieces are completed in stages: LivesDisplay gets one text
 * from the top bar and one from the merge grid, and the grid and shovel receive their drag layer
 * last.
 */
#include "presentation/game_view.h"

#include <string>

#include "engine/game_object.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/templates.h"
#include "gfx/camera.h"
#include "gfx/particle_burst.h"
#include "gfx/sprite_renderer.h"
#include "match/game_scene.h"
#include "net/network_client.h"
#include "net/network_server.h"
#include "presentation/animal_slot.h"
#include "presentation/animal_widgets.h"
#include "presentation/emote_manager.h"
#include "presentation/end_game_ui.h"
#include "presentation/lives_display.h"
#include "presentation/loading_screen.h"
#include "presentation/match_overlay_ui.h"
#include "presentation/match_timer_display.h"
#include "presentation/next_animal_display.h"
#include "presentation/ping_display_ui.h"
#include "presentation/profile_picture_display.h"
#include "presentation/shovel_utility.h"
#include "presentation/starting_countdown_ui.h"
#include "presentation/unit_views.h"
#include "presentation/vfx_manager.h"
#include "ui/button.h"
#include "ui/canvas.h"
#include "ui/canvas_group.h"
#include "ui/canvas_scaler.h"
#include "ui/event_system.h"
#include "ui/graphic_raycaster.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::presentation {

namespace {

using engine::Vec2;
using ui::RectTransform;

// The camera clears to the panels' colour: the top bar and the merge grid's panel draw no
// background of their own, which spares the software renderer two large fills a frame.
constexpr gfx::Color kBackground{0.09f, 0.11f, 0.16f, 1.0f};
constexpr gfx::Color kSlotTint{1.0f, 1.0f, 1.0f, 1.0f};
// The halves are told apart by the cells' own tint (opaque, so each cell is a plain copy).
constexpr gfx::Color kMineTint{0.86f, 0.93f, 1.0f, 1.0f};
constexpr gfx::Color kTheirsTint{1.0f, 0.9f, 0.88f, 1.0f};
// Dark banners, so the outcome colours (gold, red, green, grey) all read on them.
constexpr gfx::Color kLocalBanner{0.1f, 0.2f, 0.42f, 0.97f};
constexpr gfx::Color kOpponentBanner{0.36f, 0.1f, 0.13f, 0.97f};
constexpr gfx::Color kTimerPlate{0.95f, 0.93f, 0.85f, 1.0f};
constexpr gfx::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

constexpr float kSlotSize = 196.0f;
constexpr float kSlotGap = 18.0f;
// The merge grid has two rows of this many slots, eight in all.
constexpr int kSlotColumns = 4;
constexpr float kBannerWidth = 1000.0f;
// The height at rest; the end sequence expands the banners to 160.
constexpr float kBannerHeight = 80.0f;
// EmoteManager fills these slots in child order and ignores selected emotes beyond them. Three
// slots fit the default selection of three.
constexpr int kEmoteBarSlots = 3;
constexpr float kPreviewScale = 0.45f;

// Both anchors share one point, so `size` is the real size and `position` the offset from that
// point to the pivot. Anchor {0.5, 1} with position {-440, -50} puts the pivot 440 left of the
// parent's centre and 50 below its top edge.
RectTransform* Place(RectTransform* parent, const std::string& name, Vec2 anchor, Vec2 pivot,
                     Vec2 size, Vec2 position) {
    RectTransform* rt = ui::CreateUiObject(name, parent);
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot(pivot);
    rt->SetSizeDelta(size);
    rt->SetAnchoredPosition(position);
    return rt;
}

// Corner anchors with zero offsets stretch the rectangle over its parent, so it follows the
// parent's size.
RectTransform* Fill(RectTransform* parent, const std::string& name) {
    RectTransform* rt = ui::CreateUiObject(name, parent);
    rt->SetAnchors({0.0f, 0.0f}, {1.0f, 1.0f});
    rt->SetOffsetMin({0.0f, 0.0f});
    rt->SetOffsetMax({0.0f, 0.0f});
    return rt;
}

ui::Image* AddImage(RectTransform* rt, const std::string& sprite, gfx::Color color,
                    bool raycast = false) {
    auto* image = rt->gameObject().AddComponent<ui::Image>();
    // An empty sprite name gives a flat rectangle in the given colour.
    if (sprite.empty()) {
        image->color = color;
    } else {
        // The colour goes into the picture once rather than into every frame's drawing; the
        // merge grid recolours its slots' plain pictures while dragging.
        image->SetSprite(TintedSprite(sprite, color));
    }
    // Off by default, so decoration lets the pointer through; callers turn it on for slots,
    // buttons and whatever else must be hit.
    image->raycastTarget = raycast;
    return image;
}

ui::Text* AddText(RectTransform* rt, const std::string& text, int size, gfx::TextAnchor align,
                  gfx::Color color = kWhite, bool bold = true) {
    auto* t = rt->gameObject().AddComponent<ui::Text>();
    t->SetText(text);
    t->SetFontSize(size);
    t->alignment = align;
    t->color = color;
    // Labels lie over buttons and slots and must not catch their clicks.
    t->raycastTarget = false;
    if (bold) t->SetFontStyle(ui::FontStyle::Bold);
    return t;
}

// `order` ranks whole canvases: the loading canvas at 50 draws over the game UI at 0, whatever the
// order of creation.
RectTransform* MakeCanvas(const std::string& name, int order) {
    RectTransform* rt = ui::CreateUiObject(name);
    auto& go = rt->gameObject();
    go.AddComponent<ui::CanvasScaler>()->matchWidthOrHeight = 1.0f;
    go.AddComponent<ui::Canvas>()->SetSortingOrder(order);
    go.AddComponent<ui::GraphicRaycaster>();
    return rt;
}

void BuildCamera() {
    engine::GameObject* go = engine::GameObject::Create("Main Camera");
    go->transform().SetPosition(kCameraPosition);
    auto* camera = go->AddComponent<gfx::Camera>();
    camera->orthographicSize = kCameraOrthoSize;
    camera->backgroundColor = kBackground;
}

void AddBoardSprite(engine::GameObject& parent, const std::string& name, const std::string& sprite,
                    engine::Vec3 at, Vec2 size, gfx::Color color, int order) {
    engine::GameObject* go = engine::GameObject::Create(name, &parent.transform());
    go->transform().SetLocalPosition(at);
    const std::shared_ptr<gfx::Sprite> picture = NamedSprite(sprite);
    const Vec2 world = picture->worldSize();
    // The scale stretches the sprite to the wanted world size: a sprite 2 units wide asked to fill
    // 1 gets 0.5. It is measured on the plain sprite and applied to the tinted one, so both need
    // the same non-zero world size.
    go->transform().SetLocalScale({size.x / world.x, size.y / world.y, 1.0f});
    auto* renderer = go->AddComponent<gfx::SpriteRenderer>();
    renderer->sprite = TintedSprite(sprite, color);
    renderer->sortingOrder = order;
}

/// The board's pictures. The viewer's own half is always the lower one (the view of team 1 is
/// turned), so the territory tints do not depend on the team.
void BuildBoard() {
    engine::GameObject* board = engine::GameObject::Create("BoardView");
    constexpr int kColumns = 5, kRows = 10;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // Cells are one unit wide and the board is centred on the origin: row 0, column 0 lies
            // at (-2, -4.5) and row 9, column 4 at (2, 4.5), so the board spans x from -2.5 to 2.5
            // and y from -5 to 5.
            const engine::Vec3 centre{-2.5f + column + 0.5f, -5.0f + row + 0.5f, 0.0f};
            // An even sum of row and column is a light cell, which alternates along rows and
            // columns. Rows 0 to 4 take the viewer's tint and rows 5 to 9 the opponent's.
            AddBoardSprite(*board, "Cell", (row + column) % 2 == 0 ? "CellLight" : "CellDark",
                           centre, {1.0f, 1.0f}, row < kRows / 2 ? kMineTint : kTheirsTint,
                           kBoardCellOrder);
        }
    }
    // Each goal strip is 0.2 high and centred 0.12 beyond the board's edge, so this one covers y
    // from -5.22 to -5.02 and leaves the cells free.
    AddBoardSprite(*board, "GoalMine", "Goal", {0.0f, -5.12f, 0.0f}, {5.2f, 0.2f},
                   {0.45f, 0.7f, 1.0f, 1.0f}, kTerritoryOrder);
    AddBoardSprite(*board, "GoalTheirs", "Goal", {0.0f, 5.12f, 0.0f}, {5.2f, 0.2f},
                   {1.0f, 0.5f, 0.45f, 1.0f}, kTerritoryOrder);
}

/// Heart and number, as both lives counters show them.
ui::Text* BuildLives(RectTransform* parent, Vec2 anchor, Vec2 position) {
    RectTransform* box = Place(parent, "Lives", anchor, {0.5f, 0.5f}, {200.0f, 70.0f}, position);
    AddImage(Place(box, "Heart", {0.0f, 0.5f}, {0.0f, 0.5f}, {60.0f, 60.0f}, {0.0f, 0.0f}), "Heart",
             kWhite);
    // The count shows "-" until a value is written to the returned text, which the callers store
    // in LivesDisplay.
    return AddText(Place(box, "Count", {0.0f, 0.5f}, {0.0f, 0.5f}, {130.0f, 70.0f}, {70.0f, 0.0f}),
                   "-", 44, gfx::TextAnchor::MiddleLeft);
}

void AddPicture(RectTransform* parent, ProfilePictureDisplay::TargetPlayer target, Vec2 anchor,
                Vec2 position, float size) {
    RectTransform* rt = Place(parent, "Picture", anchor, {0.5f, 0.5f}, {size, size}, position);
    AddImage(rt, "Avatar", kWhite);
    rt->gameObject().AddComponent<ProfilePictureDisplay>()->targetPlayer = target;
}

RectTransform* BuildTopBar(RectTransform* canvas, LivesDisplay& lives) {
    RectTransform* bar = ui::CreateUiObject("TopHUD", canvas);
    // Anchored along the whole top edge: the width follows the canvas, with a size delta of 0,
    // while the height is fixed. The children are placed from the bar's centre.
    bar->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    bar->SetPivot({0.5f, 1.0f});
    bar->SetSizeDelta({0.0f, kTopBarHeight});
    AddPicture(bar, ProfilePictureDisplay::TargetPlayer::Opponent, {0.5f, 0.5f}, {-440.0f, 0.0f},
               110.0f);
    // This fills the opponent's half of the shared LivesDisplay; BuildMergeGrid fills the local
    // half.
    lives.enemyPlayerText = BuildLives(bar, {0.5f, 0.5f}, {-260.0f, 0.0f});

    RectTransform* plate = Place(bar, "Timer", {0.5f, 0.5f}, {0.5f, 0.5f}, {240.0f, 100.0f}, {});
    AddImage(plate, "Panel", kTimerPlate);
    auto* timer = plate->gameObject().AddComponent<MatchTimerDisplay>();
    timer->timerText = AddText(Fill(plate, "Text"), "03:00", 56, gfx::TextAnchor::MiddleCenter,
                               {0.0f, 0.0f, 0.0f, 1.0f});

    RectTransform* ping =
        Place(bar, "Ping", {0.5f, 0.5f}, {0.5f, 0.5f}, {220.0f, 100.0f}, {390.0f, 0.0f});
    AddText(Fill(ping, "Text"), "-- ms", 34, gfx::TextAnchor::MiddleRight);
    RectTransform* warning =
        Place(ping, "HighPing", {0.0f, 0.5f}, {0.5f, 0.5f}, {44.0f, 44.0f}, {10.0f, 0.0f});
    AddImage(warning, "Circle", {1.0f, 0.3f, 0.2f, 1.0f});
    AddText(Fill(warning, "Mark"), "!", 30, gfx::TextAnchor::MiddleCenter);
    // The warning starts hidden and is handed to PingDisplayUI, which sits on the parent so that
    // it stays active while its mark is off.
    warning->gameObject().SetActive(false);
    ping->gameObject().AddComponent<PingDisplayUI>()->highPingWarningObject =
        &warning->gameObject();
    return bar;
}

// Builds the bottom panel and returns its grid, which the caller still has to give a drag layer:
// that layer has to be created after this panel to draw above it.
MergeUIManager* BuildMergeGrid(RectTransform* canvas, ui::Canvas& uiCanvas, LivesDisplay& lives) {
    RectTransform* panel = ui::CreateUiObject("MergeGrid", canvas);
    panel->SetAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
    panel->SetPivot({0.5f, 0.0f});
    panel->SetSizeDelta({0.0f, kMergePanelHeight});
    auto* grid = panel->gameObject().AddComponent<MergeUIManager>();
    grid->canvas = &uiCanvas;
    // Read at build time, so the widget templates must have been registered before the scene
    // loads.
    grid->animalPrefabs = AnimalWidgetMappings();

    // Header: the local player's picture and lives, and the next free animal.
    AddPicture(panel, ProfilePictureDisplay::TargetPlayer::LocalPlayer, {0.5f, 1.0f},
               {-440.0f, -50.0f}, 80.0f);
    lives.localPlayerText = BuildLives(panel, {0.5f, 1.0f}, {-270.0f, -50.0f});
    RectTransform* next =
        Place(panel, "NextAnimal", {0.5f, 1.0f}, {0.5f, 0.5f}, {420.0f, 80.0f}, {230.0f, -50.0f});
    AddText(Place(next, "Label", {0.0f, 0.5f}, {0.0f, 0.5f}, {110.0f, 60.0f}, {}), "Next", 30,
            gfx::TextAnchor::MiddleLeft);
    RectTransform* track =
        Place(next, "Bar", {0.0f, 0.5f}, {0.0f, 0.5f}, {220.0f, 28.0f}, {100.0f, 0.0f});
    AddImage(track, "Bar", {0.2f, 0.22f, 0.28f, 1.0f});
    ui::Image* fill = AddImage(Fill(track, "Fill"), "Bar", {0.45f, 0.85f, 0.4f, 1.0f});
    RectTransform* preview = Place(next, "Preview", {1.0f, 0.5f}, {0.5f, 0.5f},
                                   {kWidgetSize, kWidgetSize}, {-40.0f, 0.0f});
    // The container keeps the full widget size and is shrunk as a whole, so a widget placed in it
    // needs no layout of its own for the preview.
    preview->transform().SetLocalScale({kPreviewScale, kPreviewScale, 1.0f});
    auto* nextDisplay = next->gameObject().AddComponent<NextAnimalDisplay>();
    nextDisplay->fillBar = fill;
    nextDisplay->previewContainer = &preview->transform();

    // Four slots of 196 and three gaps of 18 make 838, which is centred on the panel below.
    const float width = kSlotColumns * kSlotSize + (kSlotColumns - 1) * kSlotGap;
    for (int i = 0; i < 2 * kSlotColumns; ++i) {
        const int row = i / kSlotColumns, column = i % kSlotColumns;
        // Slot centres, measured from the middle of the panel's bottom edge. Column 0 lies at x =
        // -419 + 98 = -321 and column 3 at 321. Row 0 is the upper one at y = 20 + 214 + 98 = 332,
        // and row 1 lies at 118, so slots 0 to 3 are above slots 4 to 7.
        const Vec2 at{-0.5f * width + column * (kSlotSize + kSlotGap) + 0.5f * kSlotSize,
                      20.0f + (1 - row) * (kSlotSize + kSlotGap) + 0.5f * kSlotSize};
        RectTransform* slotRect = Place(panel, "Slot" + std::to_string(i), {0.5f, 0.0f},
                                        {0.5f, 0.5f}, {kSlotSize, kSlotSize}, at);
        auto* slot = slotRect->gameObject().AddComponent<AnimalSlot>();
        // Slots are appended in the same loop, so a slot's index equals its position in
        // `grid->slots`; keep the two in step.
        slot->index = i;
        // The slot's picture catches the pointer, unlike the panel's other pictures.
        slot->slotImg = AddImage(slotRect, "Slot", kSlotTint, true);
        slot->manager = grid;
        grid->slots.emplace_back(slot);
    }
    return grid;
}

// Builds the shovel, the emote bar and both bubbles on a stretched rectangle without a picture, so
// the area between the tools lets the pointer through. Returns the shovel because its drag layer
// is made later.
ShovelUtility* BuildTools(RectTransform* canvas, ui::Canvas& uiCanvas, MergeUIManager& grid) {
    RectTransform* tools = Fill(canvas, "Tools");

    RectTransform* shovelHome = Place(tools, "ShovelHome", {0.5f, 0.0f}, {0.5f, 0.5f},
                                      {150.0f, 150.0f}, {-430.0f, kMergePanelHeight + 100.0f});
    AddImage(shovelHome, "Circle", {0.0f, 0.0f, 0.0f, 0.35f});
    RectTransform* shovelRect =
        Place(shovelHome, "Shovel", {0.5f, 0.5f}, {0.5f, 0.5f}, {120.0f, 120.0f}, {});
    // The icon takes the pointer while the circle behind it does not, so the shovel is picked up
    // by its own picture.
    ui::Image* icon = AddImage(shovelRect, "Shovel", kWhite, true);
    auto* shovel = shovelRect->gameObject().AddComponent<ShovelUtility>();
    shovel->canvas = &uiCanvas;
    shovel->shovelIcon = icon;

    // The emote bar opens above its toggle in the right margin; the ally bubble shows over the
    // local player's side, the enemy bubble over the opponent's.
    RectTransform* toggleRect = Place(tools, "EmoteToggle", {0.5f, 0.0f}, {0.5f, 0.5f},
                                      {150.0f, 150.0f}, {430.0f, kMergePanelHeight + 100.0f});
    AddImage(toggleRect, "Circle", {0.0f, 0.0f, 0.0f, 0.35f}, true);
    AddImage(Place(toggleRect, "Face", {0.5f, 0.5f}, {0.5f, 0.5f}, {118.0f, 118.0f}, {}),
             "Emotes/happy", kWhite);
    auto* toggle = toggleRect->gameObject().AddComponent<ui::Button>();

    RectTransform* list =
        Place(tools, "EmoteList", {0.5f, 0.0f}, {0.5f, 0.0f}, {150.0f, kEmoteBarSlots * 150.0f},
              {430.0f, kMergePanelHeight + 190.0f});
    // The first slot is at the top: with three slots, slot 0 sits at y = 310, slot 1 at 160 and
    // slot 2 at 10. The creation order matters, because EmoteManager addresses the slots as
    // children 0, 1 and 2.
    for (int i = 0; i < kEmoteBarSlots; ++i)
        Place(list, "EmoteSlot" + std::to_string(i), {0.5f, 0.0f}, {0.5f, 0.0f}, {130.0f, 130.0f},
              {0.0f, 10.0f + 150.0f * static_cast<float>(kEmoteBarSlots - 1 - i)});
    // Closed at first, in agreement with EmoteManager's emotesTabActive being false; the toggle
    // flips that flag and then applies it to the bar.
    list->gameObject().SetActive(false);

    RectTransform* ally = Place(tools, "AllyEmote", {0.5f, 0.0f}, {0.5f, 0.5f}, {150.0f, 150.0f},
                                {-430.0f, kMergePanelHeight + 290.0f});
    // Both bubbles stay off until ReceiveEmo switches one on.
    ally->gameObject().SetActive(false);
    // Anchored to the top edge, so the offset goes down past the top bar, while the ally bubble is
    // measured up from the bottom.
    RectTransform* enemy = Place(tools, "EnemyEmote", {0.5f, 1.0f}, {0.5f, 0.5f}, {150.0f, 150.0f},
                                 {-430.0f, -kTopBarHeight - 110.0f});
    enemy->gameObject().SetActive(false);

    // The manager sits on the tools object, not on the bar or a bubble: those are switched off for
    // much of the match, and its updates and coroutines have to go on meanwhile.
    auto* emotes = tools->gameObject().AddComponent<EmoteManager>();
    emotes->mergeUIManager = &grid;
    emotes->emotes_list = &list->transform();
    emotes->ally_emote = &ally->gameObject();
    emotes->enemy_emote = &enemy->gameObject();
    engine::Ref<EmoteManager> manager(emotes);
    toggle->onClick.Subscribe([manager] {
        if (EmoteManager* m = manager.get()) m->ToggleEmotesTabActive();
    });
    return shovel;
}

/// One banner: its panel, the player's picture and name.
RectTransform* BuildBanner(RectTransform* overlay, const char* name, gfx::Color color, float y,
                           ProfilePictureDisplay::TargetPlayer target, ui::Text*& nameText,
                           ui::Image*& picture) {
    // Banners are placed from the overlay's centre, so a positive `y` is the upper half. The name
    // text and the picture go back through the reference parameters for MatchOverlayUI.
    RectTransform* banner =
        Place(overlay, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {kBannerWidth, kBannerHeight}, {0.0f, y});
    AddImage(banner, "Panel", color);
    RectTransform* pfp =
        Place(banner, "Picture", {0.5f, 0.5f}, {0.5f, 0.5f}, {64.0f, 64.0f}, {-430.0f, 0.0f});
    picture = AddImage(pfp, "Avatar", kWhite);
    pfp->gameObject().AddComponent<ProfilePictureDisplay>()->targetPlayer = target;
    nameText = AddText(Place(banner, "Name", {0.5f, 0.5f}, {0.5f, 0.5f}, {760.0f, 50.0f}, {}),
                       "Player", 36, gfx::TextAnchor::MiddleCenter);
    return banner;
}

// The children draw in order of creation: the two backgrounds, then the banners, then the
// countdown. None of these pictures or texts takes the pointer, so the overlay itself does not
// block the controls beneath it.
void BuildOverlay(RectTransform* canvas) {
    RectTransform* root = Fill(canvas, "MatchOverlay");
    auto* group = root->gameObject().AddComponent<ui::CanvasGroup>();
    AddImage(Fill(root, "ColoredOverlay"), "", {0.08f, 0.3f, 0.55f, 0.72f});
    RectTransform* plain = Fill(root, "Overlay");
    AddImage(plain, "", {0.04f, 0.05f, 0.08f, 0.82f});
    // Of the two backgrounds only the coloured one is active at first.
    plain->gameObject().SetActive(false);

    ui::Text *localName = nullptr, *opponentName = nullptr;
    ui::Image *localPicture = nullptr, *opponentPicture = nullptr;
    RectTransform* opponent =
        BuildBanner(root, "OpponentBanner", kOpponentBanner, 330.0f,
                    ProfilePictureDisplay::TargetPlayer::Opponent, opponentName, opponentPicture);
    RectTransform* local =
        BuildBanner(root, "LocalBanner", kLocalBanner, -330.0f,
                    ProfilePictureDisplay::TargetPlayer::LocalPlayer, localName, localPicture);
    ui::Text* countdown =
        AddText(Place(root, "Countdown", {0.5f, 0.5f}, {0.5f, 0.5f}, {1040.0f, 200.0f}, {}), "", 60,
                gfx::TextAnchor::MiddleCenter);
    // Starts empty and hidden, so code that writes a countdown here must also activate the object,
    // as EndGameUI does.
    countdown->gameObject().SetActive(false);

    auto* overlay = root->gameObject().AddComponent<MatchOverlayUI>();
    overlay->canvasGroup = group;
    overlay->localPlayerBanner = local;
    overlay->opponentPlayerBanner = opponent;
    overlay->countdownText = countdown;
    overlay->localPlayerNameText = localName;
    overlay->localPlayerPfpImage = localPicture;
    overlay->opponentPlayerNameText = opponentName;
    overlay->opponentPlayerPfpImage = opponentPicture;
    // Shares the overlay's object, next to MatchOverlayUI and its canvas group.
    root->gameObject().AddComponent<StartingCountdownUI>();
}

void BuildLoadingScreen() {
    RectTransform* canvas = MakeCanvas("LoadingCanvas", 50);
    RectTransform* root = Fill(canvas, "LoadingScreen");
    auto* group = root->gameObject().AddComponent<ui::CanvasGroup>();
    // The background catches the pointer over the whole screen, so clicks do not reach the game UI
    // under it.
    AddImage(root, "", {0.05f, 0.07f, 0.1f, 0.96f}, true);
    ui::Text* message =
        AddText(Place(root, "Message", {0.5f, 0.5f}, {0.5f, 0.5f}, {960.0f, 120.0f}, {0.0f, 80.0f}),
                "Finding a match...", 56, gfx::TextAnchor::MiddleCenter);
    RectTransform* cancel =
        Place(root, "Cancel", {0.5f, 0.5f}, {0.5f, 0.5f}, {360.0f, 120.0f}, {0.0f, -120.0f});
    // The button's picture has to catch the pointer for clicks to register; the label over it lets
    // them through.
    AddImage(cancel, "Button", {0.85f, 0.3f, 0.3f, 1.0f}, true);
    AddText(Fill(cancel, "Label"), "Cancel", 44, gfx::TextAnchor::MiddleCenter);
    auto* button = cancel->gameObject().AddComponent<ui::Button>();
    auto* screen = root->gameObject().AddComponent<LoadingScreen>();
    screen->cancelButton = button;
    screen->loadingText = message;
    // The handler tests a Ref, so a click after the screen is gone does nothing.
    engine::Ref<LoadingScreen> ref(screen);
    button->onClick.Subscribe([ref] {
        if (LoadingScreen* s = ref.get()) s->StopMatchmaking();
    });
    // Shown from the start: the scene loads on connection, before both players are in.
    group->alpha = 1.0f;
}

// Both bursts play as soon as they wake and draw in the effect layer; they differ in colour alone.
void RegisterPoolTemplates() {
    engine::Templates::Register("RegenPoolVFX", [](engine::GameObject& root) {
        auto* burst = root.AddComponent<gfx::ParticleBurst>();
        burst->color = {0.4f, 1.0f, 0.5f, 1.0f};
        burst->playOnAwake = true;
        burst->sortingOrder = kEffectOrder;
    });
    engine::Templates::Register("PoofPoolVFX", [](engine::GameObject& root) {
        auto* burst = root.AddComponent<gfx::ParticleBurst>();
        burst->color = {0.95f, 0.95f, 0.9f, 0.9f};
        burst->playOnAwake = true;
        burst->sortingOrder = kEffectOrder;
    });
}

void BuildEffectPools() {
    engine::GameObject* pools = engine::GameObject::Create("VFXManager");
    auto* manager = pools->AddComponent<VFXManager>();
    manager->intervalAmount = 4;
    // The template names must match those in RegisterPoolTemplates exactly, because they are
    // looked up by string.
    manager->vfxList = {{VFXManager::VFX_LIST::REGEN, "RegenPoolVFX", pools, 0, 0},
                        {VFXManager::VFX_LIST::POOF, "PoofPoolVFX", pools, 0, 0}};
}

}  // namespace

// One list for the process, created on first use: start-up assigns it, and BuildMergeGrid reads it
// for each new scene.
std::vector<AnimalPrefabMapping>& AnimalWidgetMappings() {
    static std::vector<AnimalPrefabMapping> mappings;
    return mappings;
}

void BuildGameView(engine::Scene& scene) {
    (void)scene;  // objects made now go to the scene being built
    BuildCamera();
    BuildBoard();
    engine::GameObject::Create("EventSystem")->AddComponent<ui::EventSystem>();

    RectTransform* canvas = MakeCanvas("GameUI", 0);
    auto* uiCanvas = canvas->gameObject().GetComponent<ui::Canvas>();
    auto* lives = canvas->gameObject().AddComponent<LivesDisplay>();
    BuildTopBar(canvas, *lives);
    // The grid comes before the tools because EmoteManager needs it to learn the local team.
    MergeUIManager* grid = BuildMergeGrid(canvas, *uiCanvas, *lives);
    ShovelUtility* shovel = BuildTools(canvas, *uiCanvas, *grid);
    // Last of the panels, so a dragged widget or the shovel draws above all of them.
    RectTransform* dragLayer = Fill(canvas, "DragLayer");
    // Assigned afterwards because the layer must be created later than both panels to draw above
    // them.
    grid->dragLayer = &dragLayer->transform();
    shovel->dragLayer = &dragLayer->transform();
    // Created after the drag layer, so the match overlay covers even a widget that is being
    // dragged.
    BuildOverlay(canvas);
    // The sequence component gets its own object with no picture; it draws through MatchOverlayUI.
    Fill(canvas, "EndGameUI")->gameObject().AddComponent<EndGameUI>();

    BuildLoadingScreen();
    BuildEffectPools();
}

void RegisterClientGameScene() {
    RegisterPoolTemplates();
    engine::SceneManager::RegisterScene(match::kGameSceneName, [](engine::Scene& scene) {
        // The match's own objects are built first and in every case, even when the view below is
        // left out.
        match::BuildGameScene(scene);
        // A room of this process's own server that no client of this process joins (the local
        // sandbox's "Dedicated Server Only") is no one's view.
        const net::NetworkServer* server = net::NetworkServer::active();
        const net::NetworkClient* client = net::NetworkClient::active();
        // With no active server here, as on a plain client, the view is built. With an active
        // server it is built only if this process also has an active client.
        if (server != nullptr && server->isActive() && (client == nullptr || !client->isActive()))
            return;
        BuildGameView(scene);
    });
}

}  // namespace zoo::presentation
