#pragma once

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/object.h"
#include "frontend/main_menu_manager.h"

namespace zoo::ui {
class Image;
class Text;
}  // namespace zoo::ui

namespace zoo::frontend {

/// A profile row: a player's name, trophy count and profile picture.
class PlayerDisplay : public engine::Component {
  public:
    engine::Ref<ui::Text> usernameText;
    engine::Ref<ui::Text> trophiesText;
    engine::Ref<ui::Image> profilePictureImage;

    virtual void Setup(const std::string& username, int32_t trophies, int32_t pfpId);
};

/// A row of the leaderboard: the profile row with the player's rank in front.
class LeaderboardPlayerDisplay : public PlayerDisplay {
  public:
    engine::Ref<ui::Text> rankText;

    void Setup(int32_t rank, const std::string& username, int32_t trophies, int32_t pfpId);
    using PlayerDisplay::Setup;
};

/// The leaderboard screen: the ten players with the most trophies, rebuilt whenever the home
/// screen announces the local profile.
class LeaderboardManager : public engine::Component {
  public:
    /// Template of one row; its root carries a `LeaderboardPlayerDisplay`.
    std::string itemPrefab;
    engine::Ref<engine::Transform> container;

    static constexpr int kRows = 10;

    void RefreshLeaderboard();
    void HandleLocalProfileFetched(const MainMenuManager::ProfileData& profile);

    void Start() override;
    void OnDestroy() override;

  private:
    engine::Routine FetchLeaderboard(uint64_t fetch);

    engine::EventToken profileToken_ = 0;
    /// Only the newest fetch builds rows, so overlapping fetches never show two boards.
    uint64_t newestFetch_ = 0;
};

/// The local player's gem count; it follows the profile while it is enabled.
class GemsDisplay : public engine::Component {
  public:
    engine::Ref<ui::Text> gemsText;

    void UpdateGemsDisplay(const MainMenuManager::ProfileData* profile);

    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::EventToken profileToken_ = 0;
    engine::EventToken clearedToken_ = 0;
};

}  // namespace zoo::frontend
