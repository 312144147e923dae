#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/vec.h"

namespace zoo::match {
class PlayerAPI;
}
namespace zoo::ui {
class CanvasGroup;
class Image;
class RectTransform;
class Text;
}  // namespace zoo::ui

namespace zoo::presentation {

/// The two sides of a match as one client sees them.
struct MatchSides {
    match::PlayerAPI* local = nullptr;
    match::PlayerAPI* opponent = nullptr;
    /// The local side was found as this client's own (its state, its player id or an object the
    /// networking layer marks local), not taken as team 0 for want of anything better.
    bool localKnown = false;
};

/// The full-screen overlay that frames the start and the end of a match: both players' banners
/// (local at the bottom, opponent at the top), the countdown line, the start and end
/// backgrounds, and the animation steps the start and end sequences chain: banner slides and
/// expansion, camera zoom and pan toward the loser, the head-up display fade and the results.
class MatchOverlayUI : public engine::Component {
  public:
    engine::Ref<ui::CanvasGroup> canvasGroup;
    engine::Ref<ui::RectTransform> localPlayerBanner, opponentPlayerBanner;
    engine::Ref<ui::Text> countdownText;
    engine::Ref<ui::Text> localPlayerNameText;
    engine::Ref<ui::Image> localPlayerPfpImage;
    engine::Ref<ui::Text> opponentPlayerNameText;
    engine::Ref<ui::Image> opponentPlayerPfpImage;
    engine::Ref<engine::GameObject> coloredOverlay, normalOverlay;
    std::vector<engine::Ref<ui::CanvasGroup>> gameplayHUDs;
    engine::Vec2 originalOpponentPos{}, originalLocalPos{};
    engine::Vec2 originalLocalBannerSize{};
    engine::Vec2 originalLocalNamePos{}, originalLocalPfpPos{};
    engine::Vec2 originalOpponentBannerSize{};
    engine::Vec2 originalOpponentNamePos{}, originalOpponentPfpPos{};
    engine::Vec3 originalCameraPosition{};
    float originalCameraOrthoSize = 0.0f;
    engine::Ref<ui::Text> localOutcomeText, localTrophyText;
    engine::Ref<ui::Text> opponentOutcomeText, opponentTrophyText;
    bool hasRefreshedProfiles = false;

    /// How far the banners are parked off screen.
    static constexpr float kBannerOffset = 1000.0f;

    /// The overlay of the current game scene (the first live one).
    static MatchOverlayUI* Instance();

    /// The sides in the overlay's scene: this client's state, else the entry with this client's
    /// player id, else one the networking layer marks local, else team 0 (not "known").
    MatchSides FindSides() const;

    void RefreshProfiles();
    void Initialize();
    void RestoreOriginalBanners();
    void SetOverlay(bool isStart);
    void SetCameraPositionToOriginal();
    float GetOriginalCameraOrthoSize();
    engine::Coroutine FadeHUDs(float targetAlpha, float duration);
    engine::Coroutine ZoomCamera(int32_t loserTeam, float targetOrthoSize, float duration);
    engine::Coroutine SlideInBanners(float duration, bool slideOut);
    engine::Coroutine ExpandBanners(float targetHeight, float duration);
    void StartCameraZoom(float startSize, float targetSize, float duration);
    void ShowResults(int32_t winnerTeam, int32_t winnerTrophyChange, int32_t loserTrophyChange);
    void CreateEndGameTextsIfNeeded();
    ui::Text* CreateTextObject(ui::RectTransform& parent, const ui::Text* sibling,
                               const std::string& name, engine::Vec2 anchoredPos, int fontSize);
    void PopScale(ui::Text& t);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    bool CaptureCameraIfNeeded();
    engine::Routine CameraZoomRoutine(float startSize, float targetSize, float duration);
    engine::Routine CameraZoomToLoserRoutine(int32_t loserTeam, float targetOrthoSize,
                                             float duration);
    engine::Routine FadeHUDsRoutine(float targetAlpha, float duration);
    engine::Routine SlideInBannersRoutine(float duration, bool slideOut);
    engine::Routine ExpandBannersRoutine(float targetHeight, float duration);
    engine::Routine PopScaleRoutine(engine::Ref<ui::Text> t);

    engine::EventToken profileToken_ = 0;
};

}  // namespace zoo::presentation
