#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene_manager.h"
#include "frontend/menu_screens.h"
#include "frontend/navbar_manager.h"
#include "gfx/display.h"
#include "gfx/image.h"
#include "gfx/skeleton_animation.h"
#include "menu_fixture.h"
#include "screenshot_compare.h"
#include "ui/button.h"
#include "ui/canvas.h"

namespace zoo::frontend::testing {

/// A signed-in player on the home screen, with a few rivals on the leaderboard.
class MenuPagesTest : public MenuTest {
  protected:
    // Entries in `profile` replace or extend the default columns: {{"tutorial_stage", "story_1"}}
    // changes the stage and keeps 1250 trophies and 120 gems.
    void ShowHome(const Json& profile = Json::object()) {
        session = StoreSession("ada@example.com", "secret123");
        Json columns{{"username", "Ada"},
                     {"trophies", 1250},
                     {"gems", 120},
                     {"pfp", 3},
                     {"tutorial_stage", "completed"}};
        for (auto& [key, value] : profile.items()) columns[key] = value;
        SetProfile(session.userId, columns);
        // The rivals get 2000, 1600, 1200 and 800 trophies, which puts Ada's default 1250 between
        // the second and third of them.
        int trophies = 2000;
        for (const char* rival : {"Bruno", "Cleo", "Dmitri", "Esme"}) {
            auto other = standIn.CreateUser(std::string(rival) + "@example.com", "secret123");
            SetProfile(other.userId,
                       {{"username", rival}, {"trophies", trophies}, {"pfp", trophies % 11}});
            trophies -= 400;
        }
        // Both flags are static and must be set before LoadMenu; with them the tests reach home
        // without pressing the title's start button.
        MainMenuManager::hasShownBetaWarning = true;
        Network::IsReturningFromGame = true;
        RegisterMenuScreens();
        LoadMenu();
        ASSERT_TRUE(Until([&] { return HomeShown() && !OverlayShown(); }));
        Run(0.6);
        Settle();  // the leaderboard and the emotes the home's profile asked for
    }

    NavbarManager* Navbar() { return engine::FindObjectOfType<NavbarManager>(); }
    /// Chooses a screen's tab and waits for the slide to end.
    void Show(MenuScreen screen) {
        auto* tab = engine::GameObject::Find(std::string(MenuScreenName(screen)) + "Tab");
        ASSERT_NE(tab, nullptr);
        tab->GetComponent<ui::Button>()->onClick.Invoke();
        ASSERT_TRUE(Until([&] { return !Navbar()->moveCoroutine.IsRunning(); }));
        Run(0.6);
        Settle();
    }
    int Shown() { return Navbar()->GetFocusedIndex(); }
    engine::GameObject* ScreenObject(MenuScreen screen) {
        return engine::GameObject::Find(std::string(MenuScreenName(screen)) + "Screen");
    }
    template <class T>
    std::vector<T*> On(MenuScreen screen) {
        return ScreenObject(screen)->GetComponentsInChildren<T>();
    }

    standin::IssuedSession session;
};

/// The picture against tests/frontend/reference/<name>.png (rewritten with
/// ZOOVANTA_UPDATE_SCREENSHOTS=1).
inline ::testing::AssertionResult MatchesMenuPicture(gfx::Display& display,
                                                     const std::string& name) {
    // Idle animations rest: their phase would depend on how many frames the replies took.
    for (auto* animation : engine::FindObjectsOfType<gfx::SkeletonAnimation>())
        animation->SetEnabled(false);
    display.RenderFrame();
    gfx::Image actual = display.Screenshot();
    auto reference = std::filesystem::path(ZOO_FRONTEND_REFERENCES) / (name + ".png");
    const char* update = std::getenv("ZOOVANTA_UPDATE_SCREENSHOTS");
    // Only the exact value "1" rewrites the reference; the check then succeeds without comparing
    // anything.
    if (update && std::string(update) == "1") {
        actual.SavePng(reference);
        return ::testing::AssertionSuccess();
    }
    auto expected = gfx::Image::Load(reference);
    // A missing reference fails, so a new picture has to be written once on purpose.
    if (!expected) return ::testing::AssertionFailure() << "no reference " << reference;
    return gfx::testing::CompareImages(actual, *expected, "frontend_" + name);
}

}  // namespace zoo::frontend::testing
