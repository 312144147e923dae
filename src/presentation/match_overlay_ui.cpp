/*
 * Drives the screens that open and close a match by moving banners, fading the HUD groups beside
 * it, moving the main camera and filling in the result texts. Initialize, run from Awake, records
 * the authored layout and camera, and later steps animate away from those originals or back to
 * them. The animation methods hand Tween routines to StartCoroutine, which leaves the order of the
 * steps to the caller. FindSides decides which player counts as local, and the name labels, the
 * camera pan and the results depend on its answer. Widget references may be empty, and the steps
 * skip those that are.
 */
#include "presentation/match_overlay_ui.h"

#include <fmt/format.h>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "gfx/camera.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "net/network_identity.h"
#include "presentation/audio_sfx_manager.h"
#include "presentation/tween.h"
#include "ui/canvas_group.h"
#include "ui/image.h"
#include "ui/rect_transform.h"
#include "ui/text.h"
#include "ui/ui_object.h"

namespace zoo::presentation {

namespace {

// A function-local static is built on first use, so it does not depend on the initialization order
// of other globals.
engine::Ref<MatchOverlayUI>& Stored() {
    static engine::Ref<MatchOverlayUI> stored;
    return stored;
}

// Initialize takes these when there is no main camera. They are not zero, so CaptureCameraIfNeeded
// then treats the original view as already recorded.
constexpr engine::Vec3 kFallbackCameraPosition{0.0f, -1.51f, -10.0f};
constexpr float kFallbackCameraSize = 5.0f;
constexpr float kMissingBannerHeight = 80.0f;
// ExpandBannersRoutine moves names and pictures to this y, each relative to its own anchors, and
// keeps their x.
constexpr float kExpandedElementY = 25.0f;
constexpr float kPopSeconds = 0.25f;

struct Outcome {
    const char* text;
    gfx::Color color;
};
constexpr Outcome kVictory{"VICTORY", {1.0f, 0.85f, 0.0f, 1.0f}};
constexpr Outcome kDefeat{"DEFEAT", {1.0f, 0.2f, 0.2f, 1.0f}};
constexpr Outcome kDraw{"DRAW", {1.0f, 1.0f, 1.0f, 1.0f}};
constexpr gfx::Color kGainColor{0.2f, 0.85f, 0.3f, 1.0f};
constexpr gfx::Color kLossColor{1.0f, 0.3f, 0.3f, 1.0f};
constexpr gfx::Color kNeutralColor{0.5f, 0.5f, 0.5f, 1.0f};

// A missing graphic reads as zero, and PlaceGraphic skips one in turn, so callers need no null
// checks.
engine::Vec2 AnchoredOfGraphic(const ui::Graphic* g) {
    return g != nullptr ? g->rectTransform().anchoredPosition() : engine::Vec2{};
}
void PlaceGraphic(ui::Graphic* g, engine::Vec2 at) {
    if (g != nullptr) g->rectTransform().SetAnchoredPosition(at);
}
// t is not clamped. Going from y = 1000 to y = 0, t = 0.25 gives 750.
engine::Vec2 LerpVec(engine::Vec2 a, engine::Vec2 b, float t) {
    return a + (b - a) * t;
}

// Activates the object as well, because CreateTextObject and RestoreOriginalBanners leave the
// result texts inactive.
void ShowText(ui::Text* text, const std::string& value, gfx::Color color) {
    if (text == nullptr) return;
    text->SetText(value);
    text->color = color;
    text->gameObject().SetActive(true);
}

}  // namespace

// Null until an overlay has awakened, so callers have to check the result.
MatchOverlayUI* MatchOverlayUI::Instance() {
    return Stored().get();
}

void MatchOverlayUI::Awake() {
    // A live overlay that already holds the slot keeps it. A later one still initializes itself
    // but is not the one Instance returns.
    if (!Stored()) Stored().Reset(this);
    Initialize();
}

void MatchOverlayUI::OnEnable() {
    // The handler holds a Ref instead of a raw this, so a call that comes after the overlay is
    // gone finds null and does nothing. It ignores the event's argument because RefreshProfiles
    // looks up both sides again.
    engine::Ref<MatchOverlayUI> self(this);
    profileToken_ = match::PlayerAPI::OnProfileFetched().Subscribe([self](match::PlayerAPI*) {
        if (MatchOverlayUI* o = self.get()) o->RefreshProfiles();
    });
    // Clearing the flag makes Update wait for the local player's state again after each enable,
    // since the refresh below may still have to work from a fallback side.
    hasRefreshedProfiles = false;
    RefreshProfiles();
}

// Pairs with OnEnable, so that repeated enabling does not pile up handlers.
void MatchOverlayUI::OnDisable() {
    match::PlayerAPI::OnProfileFetched().Unsubscribe(profileToken_);
}

// Polls until the controller has its clientAPI and then refreshes the names once. After that,
// refreshes come from the profile event or a direct call.
void MatchOverlayUI::Update() {
    if (hasRefreshedProfiles) return;
    match::PlayerController* local = match::PlayerController::Instance();
    if (local != nullptr && local->clientAPI) {
        hasRefreshedProfiles = true;
        RefreshProfiles();
    }
}

// Tries the surest source first and stops at the first hit. The opponent is the first entry on
// another team, so it is null while only one side is present. Only the last fallback leaves
// localKnown false, which ShowResults takes as too little to declare a win or a loss.
MatchSides MatchOverlayUI::FindSides() const {
    MatchSides sides;
    const engine::Scene* scene = gameObject().scene();
    const auto& inScene = match::PlayerAPI::InstancesInScene(scene);
    auto opponentOf = [&inScene](const match::PlayerAPI* local) -> match::PlayerAPI* {
        for (match::PlayerAPI* api : inScene)
            if (api->team.get() != local->team.get()) return api;
        return nullptr;
    };
    match::PlayerController* controller = match::PlayerController::Instance();
    if (controller != nullptr && controller->clientAPI) {
        sides.local = controller->clientAPI.get();
        sides.localKnown = true;
        sides.opponent = opponentOf(sides.local);
        return sides;
    }
    // The state objects are spawned without an owner, so none is ever marked local: this
    // client's own player id is what tells its side, before any fallback.
    if (controller != nullptr && !controller->playerUuid.get().empty()) {
        // The check above keeps out an empty id, because it would match an entry whose own id is
        // still empty.
        for (match::PlayerAPI* api : inScene) {
            if (api->playerUuid.get() != controller->playerUuid.get()) continue;
            sides = {api, opponentOf(api), true};
            return sides;
        }
    }
    for (match::PlayerAPI* api : inScene) {
        if (!api->isLocalPlayer()) continue;
        sides = {api, opponentOf(api), true};
        return sides;
    }
    sides.local = match::PlayerAPI::FirstInScene(scene, 0);
    sides.opponent = match::PlayerAPI::FirstInScene(scene, 1);
    return sides;
}

// A side that is not found leaves its label as it was, so a partial lookup does not blank a name
// that is already shown.
void MatchOverlayUI::RefreshProfiles() {
    const MatchSides sides = FindSides();
    if (sides.local != nullptr && localPlayerNameText)
        localPlayerNameText->SetText(sides.local->username.get());
    if (sides.opponent != nullptr && opponentPlayerNameText)
        opponentPlayerNameText->SetText(sides.opponent->username.get());
}

// Takes the current layout as the original and then parks the banners, so it has to run while they
// stand at their authored places. An opponent banner authored at y = 0 is parked at 1000; a second
// run from there would record 1000 as the original and park it at 2000.
void MatchOverlayUI::Initialize() {
    if (canvasGroup) {
        // The overlay starts out hidden and must not take pointer input from the HUD in that
        // state.
        canvasGroup->alpha = 0.0f;
        canvasGroup->blocksRaycasts = false;
    }
    if (ui::RectTransform* opp = opponentPlayerBanner.get()) {
        originalOpponentPos = opp->anchoredPosition();
        originalOpponentBannerSize = opp->sizeDelta();
        opp->SetAnchoredPosition(originalOpponentPos + engine::Vec2{0.0f, kBannerOffset});
    }
    if (ui::RectTransform* local = localPlayerBanner.get()) {
        originalLocalPos = local->anchoredPosition();
        originalLocalBannerSize = local->sizeDelta();
        local->SetAnchoredPosition(originalLocalPos - engine::Vec2{0.0f, kBannerOffset});
    }
    // ExpandBannersRoutine moves these four, so RestoreOriginalBanners needs their authored places
    // too.
    originalLocalNamePos = AnchoredOfGraphic(localPlayerNameText.get());
    originalLocalPfpPos = AnchoredOfGraphic(localPlayerPfpImage.get());
    originalOpponentNamePos = AnchoredOfGraphic(opponentPlayerNameText.get());
    originalOpponentPfpPos = AnchoredOfGraphic(opponentPlayerPfpImage.get());
    // References that are already set win; the lookup by child name only fills those left empty.
    if (!coloredOverlay)
        if (engine::Transform* c = transform().Find("ColoredOverlay"))
            coloredOverlay = &c->gameObject();
    if (!normalOverlay)
        if (engine::Transform* c = transform().Find("Overlay")) normalOverlay = &c->gameObject();

    // With no list assigned, the overlay's siblings serve as the HUD, apart from EndGameUI, which
    // so stays out of the fades. A sibling without a CanvasGroup gets one, since FadeHUDsRoutine
    // works through its alpha and blocksRaycasts.
    if (gameplayHUDs.empty()) {
        if (engine::Transform* parent = transform().parent()) {
            for (engine::Transform* child : parent->children()) {
                if (child == &transform() || child->gameObject().name() == "EndGameUI") continue;
                auto* group = child->gameObject().GetComponent<ui::CanvasGroup>();
                if (group == nullptr) group = child->gameObject().AddComponent<ui::CanvasGroup>();
                gameplayHUDs.emplace_back(group);
            }
        }
    }
    if (const gfx::Camera* camera = gfx::Camera::main()) {
        originalCameraPosition = camera->transform().position();
        originalCameraOrthoSize = camera->orthographicSize;
    } else {
        originalCameraPosition = kFallbackCameraPosition;
        originalCameraOrthoSize = kFallbackCameraSize;
    }
}

// Undoes the banner expansion and the results at once, without a tween. Call it when no banner
// tween is running, because the next step of a running one would write over these values.
void MatchOverlayUI::RestoreOriginalBanners() {
    if (ui::RectTransform* local = localPlayerBanner.get()) {
        local->SetSizeDelta(originalLocalBannerSize);
        local->SetAnchoredPosition(originalLocalPos);
    }
    if (ui::RectTransform* opp = opponentPlayerBanner.get()) {
        opp->SetSizeDelta(originalOpponentBannerSize);
        opp->SetAnchoredPosition(originalOpponentPos);
    }
    PlaceGraphic(localPlayerNameText.get(), originalLocalNamePos);
    PlaceGraphic(localPlayerPfpImage.get(), originalLocalPfpPos);
    PlaceGraphic(opponentPlayerNameText.get(), originalOpponentNamePos);
    PlaceGraphic(opponentPlayerPfpImage.get(), originalOpponentPfpPos);
    // The texts are hidden and not destroyed, so CreateEndGameTextsIfNeeded finds them again for
    // the next result.
    for (ui::Text* t : {localOutcomeText.get(), localTrophyText.get(), opponentOutcomeText.get(),
                        opponentTrophyText.get()})
        if (t != nullptr) t->gameObject().SetActive(false);
}

// The two backgrounds exclude each other: the colored one belongs to the start and the normal one
// to the end.
void MatchOverlayUI::SetOverlay(bool isStart) {
    if (coloredOverlay) coloredOverlay->SetActive(isStart);
    if (normalOverlay) normalOverlay->SetActive(!isStart);
}

// The result tells whether a main camera exists, which callers need to know before they use it.
// Originals that are all zero mean that nothing has been recorded yet, so the camera's present
// state is taken.
bool MatchOverlayUI::CaptureCameraIfNeeded() {
    const gfx::Camera* camera = gfx::Camera::main();
    if (camera == nullptr) return false;
    if (originalCameraPosition == engine::Vec3{} && originalCameraOrthoSize == 0.0f) {
        originalCameraPosition = camera->transform().position();
        originalCameraOrthoSize = camera->orthographicSize;
    }
    return true;
}

// Snaps only the position. The zoom is left to the caller, who can get the original size from
// GetOriginalCameraOrthoSize.
void MatchOverlayUI::SetCameraPositionToOriginal() {
    if (!CaptureCameraIfNeeded()) return;
    gfx::Camera::main()->transform().SetPosition(originalCameraPosition);
}

float MatchOverlayUI::GetOriginalCameraOrthoSize() {
    if (!CaptureCameraIfNeeded()) return kFallbackCameraSize;
    return originalCameraOrthoSize;
}

// Like the three wrappers that follow, this returns the coroutine handle, so that a sequence can
// chain the step.
engine::Coroutine MatchOverlayUI::FadeHUDs(float targetAlpha, float duration) {
    return StartCoroutine(FadeHUDsRoutine(targetAlpha, duration));
}
engine::Coroutine MatchOverlayUI::ZoomCamera(int32_t loserTeam, float targetOrthoSize,
                                             float duration) {
    return StartCoroutine(CameraZoomToLoserRoutine(loserTeam, targetOrthoSize, duration));
}
engine::Coroutine MatchOverlayUI::SlideInBanners(float duration, bool slideOut) {
    return StartCoroutine(SlideInBannersRoutine(duration, slideOut));
}
engine::Coroutine MatchOverlayUI::ExpandBanners(float targetHeight, float duration) {
    return StartCoroutine(ExpandBannersRoutine(targetHeight, duration));
}
// Returns no handle, so the caller goes on at once and has only the duration to tell when the zoom
// ends.
void MatchOverlayUI::StartCameraZoom(float startSize, float targetSize, float duration) {
    StartCoroutine(CameraZoomRoutine(startSize, targetSize, duration));
}

// The camera is looked up again on each step, because the main camera may change or go away while
// the tween runs. Going from size 5 to 3, an eased value of 0.5 gives 4.
engine::Routine MatchOverlayUI::CameraZoomRoutine(float startSize, float targetSize,
                                                  float duration) {
    if (gfx::Camera::main() == nullptr) return {};
    return Tween(duration, [=](float t) {
        gfx::Camera* camera = gfx::Camera::main();
        if (camera == nullptr || !camera->orthographic) return;
        camera->orthographicSize = startSize + Eased(t) * (targetSize - startSize);
    });
}

// Reads the start position and size when called, so the move begins where the camera stands now.
// The pan ends at x = 0 and keeps z. If team 0 lost, y is -2.5, or 2.5 for a viewer on team 1. A
// loserTeam other than 0 or 1, such as -1, gives y = 0 and only the zoom and the centering remain.
engine::Routine MatchOverlayUI::CameraZoomToLoserRoutine(int32_t loserTeam, float targetOrthoSize,
                                                         float duration) {
    gfx::Camera* camera = gfx::Camera::main();
    if (camera == nullptr) return {};
    const engine::Vec3 startPosition = camera->transform().position();
    const float startSize = camera->orthographicSize;
    float y = 0.0f;
    if (loserTeam == 0 || loserTeam == 1) {
        y = loserTeam == 0 ? -2.5f : 2.5f;
        const MatchSides sides = FindSides();
        // The viewer of team 1 sees the board turned, so the loser's half is on the other side.
        if (sides.local != nullptr && sides.local->team.get() == 1) y = -y;
    }
    const engine::Vec3 target{0.0f, y, startPosition.z};
    return Tween(duration, [=](float t) {
        gfx::Camera* cam = gfx::Camera::main();
        if (cam == nullptr) return;
        const float e = Eased(t);
        cam->transform().SetPosition(startPosition + (target - startPosition) * e);
        // A camera that is not orthographic still pans but keeps its size value.
        if (cam->orthographic)
            cam->orthographicSize = startSize + e * (targetOrthoSize - startSize);
    });
}

// The groups share one start alpha, taken from the first, so that they fade in step; a group that
// stood at another alpha jumps to the shared value on the first step. The alpha runs linearly,
// without Eased.
engine::Routine MatchOverlayUI::FadeHUDsRoutine(float targetAlpha, float duration) {
    if (gameplayHUDs.empty()) return {};
    const float start = gameplayHUDs.front() ? gameplayHUDs.front()->alpha : 1.0f;
    engine::Ref<MatchOverlayUI> self(this);
    return Tween(duration, [self, start, targetAlpha](float t) {
        MatchOverlayUI* overlay = self.get();
        if (overlay == nullptr) return;
        for (auto& group : overlay->gameplayHUDs) {
            if (!group) continue;
            group->alpha = start + t * (targetAlpha - start);
            // Input switches only at the end of the fade and follows the target: fading to 0 stops
            // the groups from taking pointer hits, and fading to 1 lets them do so again. The
            // small margin counts a nearly invisible target as hidden.
            if (t >= 1.0f) group->blocksRaycasts = targetAlpha > 0.01f;
        }
    });
}

// Works from the recorded originals and not from where the banners stand. Sliding in runs from
// 1000 units off, upward for the opponent and downward for the local player, to the original
// place; sliding out swaps the two ends.
engine::Routine MatchOverlayUI::SlideInBannersRoutine(float duration, bool slideOut) {
    const engine::Vec2 up{0.0f, kBannerOffset};
    engine::Vec2 oppFrom = originalOpponentPos + up, oppTo = originalOpponentPos;
    engine::Vec2 localFrom = originalLocalPos - up, localTo = originalLocalPos;
    if (slideOut) {
        std::swap(oppFrom, oppTo);
        std::swap(localFrom, localTo);
    } else {
        // Puts the banners at their start before the first tween step, so that they do not show
        // for a moment where they last stood.
        if (opponentPlayerBanner) opponentPlayerBanner->SetAnchoredPosition(oppFrom);
        if (localPlayerBanner) localPlayerBanner->SetAnchoredPosition(localFrom);
    }
    engine::Ref<MatchOverlayUI> self(this);
    return Tween(duration, [=](float t) {
        MatchOverlayUI* overlay = self.get();
        if (overlay == nullptr) return;
        const float e = Eased(t);
        if (overlay->opponentPlayerBanner)
            overlay->opponentPlayerBanner->SetAnchoredPosition(LerpVec(oppFrom, oppTo, e));
        if (overlay->localPlayerBanner)
            overlay->localPlayerBanner->SetAnchoredPosition(LerpVec(localFrom, localTo, e));
    });
}

// Grows both banners from their present heights, so a further call carries on from there. With a
// height of 80 and a target of 300, an eased value of 0.5 gives 190.
engine::Routine MatchOverlayUI::ExpandBannersRoutine(float targetHeight, float duration) {
    const float localStart =
        localPlayerBanner ? localPlayerBanner->sizeDelta().y : kMissingBannerHeight;
    const float oppStart =
        opponentPlayerBanner ? opponentPlayerBanner->sizeDelta().y : kMissingBannerHeight;
    // Refs to the shared Graphic base let texts and images move in one loop. A widget that goes
    // away during the tween reads as null, and PlaceGraphic skips it.
    const engine::Ref<ui::Graphic> elements[4] = {
        engine::Ref<ui::Graphic>(localPlayerNameText.get()),
        engine::Ref<ui::Graphic>(localPlayerPfpImage.get()),
        engine::Ref<ui::Graphic>(opponentPlayerNameText.get()),
        engine::Ref<ui::Graphic>(opponentPlayerPfpImage.get())};
    engine::Vec2 from[4], to[4];
    for (int i = 0; i < 4; ++i) {
        from[i] = AnchoredOfGraphic(elements[i].get());
        to[i] = {from[i].x, kExpandedElementY};
    }
    engine::Ref<MatchOverlayUI> self(this);
    // The width is read again on each step, so only the height is changed here.
    auto resize = [](const engine::Ref<ui::RectTransform>& banner, float height) {
        if (banner) banner->SetSizeDelta({banner->sizeDelta().x, height});
    };
    return Tween(duration, [=](float t) {
        MatchOverlayUI* overlay = self.get();
        if (overlay == nullptr) return;
        const float e = Eased(t);
        resize(overlay->localPlayerBanner, localStart + e * (targetHeight - localStart));
        resize(overlay->opponentPlayerBanner, oppStart + e * (targetHeight - oppStart));
        for (int i = 0; i < 4; ++i) PlaceGraphic(elements[i].get(), LerpVec(from[i], to[i], e));
    });
}

void MatchOverlayUI::PopScale(ui::Text& t) {
    StartCoroutine(PopScaleRoutine(engine::Ref<ui::Text>(&t)));
}

// The scale drops to zero in the call itself, so the text does not show at full size before the
// first step. The tween value then serves as the scale: halfway through, the text has half its
// size.
engine::Routine MatchOverlayUI::PopScaleRoutine(engine::Ref<ui::Text> text) {
    if (text) text->transform().SetLocalScale({0.0f, 0.0f, 1.0f});
    return Tween(kPopSeconds, [text](float t) {
        if (text) text->transform().SetLocalScale({t, t, 1.0f});
    });
}

// Draw is the starting assumption, and it stands when winnerTeam is -1, when the local side is
// only a fallback, or when the winner matches neither side.
void MatchOverlayUI::ShowResults(int32_t winnerTeam, int32_t winnerTrophyChange,
                                 int32_t loserTrophyChange) {
    CreateEndGameTextsIfNeeded();
    const MatchSides sides = FindSides();
    enum class Case { LocalWon, OpponentWon, Draw } result = Case::Draw;
    if (winnerTeam != -1 && sides.localKnown && sides.local != nullptr) {
        const int32_t localTeam = sides.local->team.get();
        // With no opponent present, the other one of teams 0 and 1 is assumed, so a loss is still
        // recognized: local team 0 and winner 1 give OpponentWon.
        const int32_t opponentTeam =
            sides.opponent != nullptr ? sides.opponent->team.get() : (localTeam == 0 ? 1 : 0);
        if (winnerTeam == localTeam)
            result = Case::LocalWon;
        else if (winnerTeam == opponentTeam)
            result = Case::OpponentWon;
    }
    // The sign is part of the text, so both changes are expected as plain amounts: 30 and 20 give
    // "+30 Trophies" and "-20 Trophies".
    const std::string gain = fmt::format("+{} Trophies", winnerTrophyChange);
    const std::string loss = fmt::format("-{} Trophies", loserTrophyChange);
    switch (result) {
        case Case::LocalWon:
            if (auto* sfx = AudioSfxManager::m_instance.get()) sfx->OnPlayNewAudioClip("Win");
            ShowText(localOutcomeText.get(), kVictory.text, kVictory.color);
            ShowText(localTrophyText.get(), gain, kGainColor);
            ShowText(opponentOutcomeText.get(), kDefeat.text, kDefeat.color);
            ShowText(opponentTrophyText.get(), loss, kLossColor);
            break;
        case Case::OpponentWon:
            if (auto* sfx = AudioSfxManager::m_instance.get()) sfx->OnPlayNewAudioClip("Lose");
            ShowText(localOutcomeText.get(), kDefeat.text, kDefeat.color);
            ShowText(localTrophyText.get(), loss, kLossColor);
            ShowText(opponentOutcomeText.get(), kVictory.text, kVictory.color);
            ShowText(opponentTrophyText.get(), gain, kGainColor);
            break;
        case Case::Draw:
            // A draw plays no clip and ignores both trophy amounts.
            ShowText(localOutcomeText.get(), kDraw.text, kDraw.color);
            ShowText(localTrophyText.get(), "+0 Trophies", kNeutralColor);
            ShowText(opponentOutcomeText.get(), kDraw.text, kDraw.color);
            ShowText(opponentTrophyText.get(), "+0 Trophies", kNeutralColor);
            break;
    }
    for (ui::Text* t : {localOutcomeText.get(), localTrophyText.get(), opponentOutcomeText.get(),
                        opponentTrophyText.get()})
        if (t != nullptr) PopScale(*t);
}

// Fills only references that are empty, so showing results again reuses the same texts. Without
// its banner a text is not made, and ShowText later skips it.
void MatchOverlayUI::CreateEndGameTextsIfNeeded() {
    struct Wanted {
        // Refers to the overlay's own member, so assigning through a table row stores the new text
        // in the overlay.
        engine::Ref<ui::Text>& text;
        const engine::Ref<ui::RectTransform>& banner;
        const engine::Ref<ui::Text>& sibling;
        const char* name;
        float y;
        int size;
    };
    const Wanted wanted[] = {
        {localOutcomeText, localPlayerBanner, localPlayerNameText, "LocalOutcomeText", -10, 32},
        {localTrophyText, localPlayerBanner, localPlayerNameText, "LocalTrophyText", -40, 24},
        {opponentOutcomeText, opponentPlayerBanner, opponentPlayerNameText, "OpponentOutcomeText",
         -10, 32},
        {opponentTrophyText, opponentPlayerBanner, opponentPlayerNameText, "OpponentTrophyText",
         -40, 24},
    };
    for (const Wanted& w : wanted) {
        if (w.text || !w.banner) continue;
        w.text = CreateTextObject(*w.banner, w.sibling.get(), w.name, {0.0f, w.y}, w.size);
    }
}

// With a sibling, the text copies its anchors, pivot, width and x and takes only y from
// anchoredPos, which lines it up with the player's name. Without one, it is anchored to the middle
// of the parent at 400 x 50. It stays inactive until ShowText fills it.
ui::Text* MatchOverlayUI::CreateTextObject(ui::RectTransform& parent, const ui::Text* sibling,
                                           const std::string& name, engine::Vec2 anchoredPos,
                                           int fontSize) {
    ui::RectTransform* rt = ui::CreateUiObject(name);
    rt->transform().SetParent(&parent.transform(), false);
    if (sibling != nullptr) {
        const ui::RectTransform& s = sibling->rectTransform();
        rt->SetAnchors(s.anchorMin(), s.anchorMax());
        rt->SetPivot(s.pivot());
        rt->SetSizeDelta({s.rect().width, 50.0f});
        rt->SetAnchoredPosition({s.anchoredPosition().x, anchoredPos.y});
    } else {
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetPivot({0.5f, 0.5f});
        rt->SetSizeDelta({400.0f, 50.0f});
        rt->SetAnchoredPosition(anchoredPos);
    }
    auto* text = rt->gameObject().AddComponent<ui::Text>();
    text->SetFontSize(fontSize);
    text->alignment = gfx::TextAnchor::MiddleCenter;
    text->SetFontStyle(ui::FontStyle::Bold);
    // The text is only for show and must not catch pointer hits meant for something else.
    text->raycastTarget = false;
    rt->gameObject().SetActive(false);
    return text;
}

}  // namespace zoo::presentation
