/*
 * Drives the client through one match as a state machine that Update advances frame by frame.
 * Update first releases a press left from the frame before, then checks the step's time limit and
 * notes how long a popup has been open, and then runs the current step, which returns early until
 * the screen shows what it waits for. Enter resets the timing fields the steps share, and Fail
 * stops the machine for good. Menu steps act through queued pointer input, while the match step
 * calls the player controller directly. A picture takes several frames, so a step that needs one
 * repeats its checks until Shot returns true.
 */
#include "frontend/scripted_player.h"

#include <charconv>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "frontend/main_menu_manager.h"
#include "frontend/trophy_gain_animation.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "match/animal_data.h"
#include "match/animal_database.h"
#include "match/game_manager.h"
#include "match/player_api.h"
#include "match/player_controller.h"
#include "presentation/loading_screen.h"
#include "presentation/match_overlay_ui.h"
#include "sdui/popup_queue_manager.h"
#include "sdui/server_driven_popup.h"
#include "ui/button.h"
#include "ui/canvas_group.h"
#include "ui/rect_transform.h"
#include "ui/text.h"

namespace zoo::frontend {

using engine::Log;

namespace {

/// A popup is pressed only after its opening (0.5 s) has settled.
constexpr double kPopupSettleSeconds = 0.8;
// Least real time between two calls of PlayMatchTick, each of which makes at most one merge or
// deployment.
constexpr double kMatchActionSeconds = 0.8;
/// Seconds of the match timer, counted from the end of the start sequence, before the picture
/// of the board in play: both sides have units out by then.
constexpr float kInPlayPictureAfter = 20.0f;

const char* StepName(ScriptedPlayer::Step step) {
    switch (step) {
        case ScriptedPlayer::Step::Title:
            return "title";
        case ScriptedPlayer::Step::Login:
            return "login";
        case ScriptedPlayer::Step::Home:
            return "home";
        case ScriptedPlayer::Step::Matchmaking:
            return "matchmaking";
        case ScriptedPlayer::Step::Match:
            return "match";
        case ScriptedPlayer::Step::Result:
            return "result";
        case ScriptedPlayer::Step::Done:
            return "done";
        case ScriptedPlayer::Step::Failed:
            return "failed";
    }
    return "";
}

// The whole text has to be one number that fits an int: "1250" gives 1250, while "1,250", "12 "
// and an empty label give no value. Callers can so tell an unread count from a count of 0.
std::optional<int> ReadCount(const ui::Text* text) {
    if (text == nullptr || text->text().empty()) return std::nullopt;
    int value = 0;
    const std::string& t = text->text();
    auto read = std::from_chars(t.data(), t.data() + t.size(), value);
    if (read.ec != std::errc() || read.ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

// Null when there is no queue, when it shows nothing, or when its popup object is already gone, so
// callers need just one test.
sdui::ServerDrivenPopup* OpenPopup() {
    auto* queue = sdui::PopupQueueManager::Instance();
    return queue != nullptr && queue->IsShowing() ? queue->activePopupInstance.get() : nullptr;
}

/// The loading overlay's opacity (0 without one).
float OverlayAlpha() {
    auto* overlay = presentation::LoadingScreen::instance();
    if (overlay == nullptr) return 0.0f;
    auto* group = overlay->gameObject().GetComponent<ui::CanvasGroup>();
    return group != nullptr ? group->alpha : 0.0f;
}

// Even a nearly faded overlay counts as shown, which holds back presses on the title and home
// screens until the fade is complete.
bool OverlayShown() {
    return OverlayAlpha() > 0.0f;
}

bool InMenu() {
    engine::Scene* active = engine::SceneManager::GetActiveScene();
    return active != nullptr && active->name() == "MainMenu";
}

}  // namespace

void ScriptedPlayer::Awake() {
    stepStarted_ = engine::Time::realtimeSinceStartup();
}

// Every change of step except a failure goes through here. A `nextAction_` of 0 means "no wait
// chosen yet" to the Home and Result steps and "act at once" to the Match step, so a value left
// over from the step before would upset their timing.
void ScriptedPlayer::Enter(Step next) {
    Log::Info(std::string("[ScriptedPlayer] ") + StepName(step_) + " -> " + StepName(next));
    step_ = next;
    stepStarted_ = engine::Time::realtimeSinceStartup();
    shownSince_ = -1.0;
    nextAction_ = 0.0;
}

// The message is written before `step_` changes, so it names the step that got stuck. The time
// fields stay as they are, since Update does nothing more once the step is Failed.
void ScriptedPlayer::Fail(const std::string& why) {
    Log::Error(std::string("[ScriptedPlayer] Stuck at ") + StepName(step_) + ": " + why);
    step_ = Step::Failed;
}

// The move comes first so that the pointer is already over the target when the press arrives. The
// release point is kept in `release_` for the next Update, so down and up fall in different
// frames.
void ScriptedPlayer::Press(const ui::RectTransform& target) {
    const engine::Vec2 centre = target.WorldRect().center();
    gfx::Input::QueuePointerMove(centre);
    gfx::Input::QueuePointerDown(centre);
    release_ = centre;
}

// Relies on Update to keep `shownSince_` current. A popup first seen at 10.0 s yields no button
// before 10.8 s. The label has to match exactly, and just the first text found under a button is
// compared, so null can mean "not yet" as well as "no such button".
ui::Button* ScriptedPlayer::PopupButton(const std::string& label) const {
    sdui::ServerDrivenPopup* popup = OpenPopup();
    if (popup == nullptr || shownSince_ < 0 ||
        engine::Time::realtimeSinceStartup() - shownSince_ < kPopupSettleSeconds)
        return nullptr;
    for (ui::Button* button : popup->gameObject().GetComponentsInChildren<ui::Button>()) {
        auto* text = button->gameObject().GetComponentInChildren<ui::Text>();
        if (text != nullptr && text->text() == label && button->interactable()) return button;
    }
    return nullptr;
}

// "Cancel" is tried first, so a prompt that offers both labels is declined. On false the caller
// simply tries again in a later frame.
bool ScriptedPlayer::DismissNote() {
    for (const char* label : {"Cancel", "OK"}) {
        if (ui::Button* button = PopupButton(label)) {
            Press(*button->gameObject().GetComponent<ui::RectTransform>());
            return true;
        }
    }
    return false;
}

bool ScriptedPlayer::TrophyFeedbackPlaying() {
    // Its icons fly on game time, which a slow machine stretches past any real-time wait.
    for (TrophyGainAnimation* feedback : engine::FindObjectsOfType<TrophyGainAnimation>()) {
        if (feedback->activeRoutine.IsRunning()) return true;
    }
    return false;
}

// Home counts as shown only when it is fully opaque with neither a popup nor the loading overlay
// above it, so that a press reaches the menu and a picture shows it whole.
bool ScriptedPlayer::HomeShown() const {
    MainMenuManager* menu = MainMenuManager::instance();
    return menu != nullptr && menu->homeUI && menu->homeUI->alpha >= 1.0f &&
           OpenPopup() == nullptr && !OverlayShown();
}

// Works over several calls: the first one for a name notes the frame and returns false, and the
// caller has to ask again with the same name until it gets true. Asking for another name in
// between starts the wait anew. A picture that can't be saved also gives true, so the run goes on
// with a warning in the log.
bool ScriptedPlayer::Shot(const std::string& name) {
    gfx::Display* display = gfx::Display::Current();
    if (!screenshotFolder || display == nullptr) return true;
    // The last drawn frame is the one before this frame's changes: wait until one after them.
    if (shotName_ != name) {
        shotName_ = name;
        shotFrame_ = engine::Time::frameCount();
        // Off the window: no control is drawn hovered because of where an earlier press left
        // the pointer.
        gfx::Input::QueuePointerMove({-100.0f, -100.0f});
        return false;
    }
    // First asked in frame 100, the picture is still refused in frame 101 and taken in frame 102.
    if (engine::Time::frameCount() < shotFrame_ + 2) return false;
    // Forgetting the name makes a later request for the same picture wait for fresh frames again.
    shotName_.clear();
    std::error_code ec;
    // The error code overload reports a failure through `ec` instead of throwing; a folder that
    // could not be made then shows up as a failed save below.
    std::filesystem::create_directories(*screenshotFolder, ec);
    const auto file = *screenshotFolder / (name + ".png");
    if (display->Screenshot().SavePng(file)) {
        Log::Info("[ScriptedPlayer] Saved " + file.string());
    } else {
        Log::Warning("[ScriptedPlayer] Could not save " + file.string());
    }
    return true;
}

// The name is entered only once Shot returns true, so the calls in the waiting frames still get
// through.
void ScriptedPlayer::ShotOnce(const std::string& name) {
    if (!shotsTaken_.count(name) && Shot(name)) shotsTaken_.insert(name);
}

// Called each frame of the match step. It picks at most one picture by the overlay's opacity, the
// match state and the countdown text, and simply returns when the present moment suits none.
void ScriptedPlayer::TakeMatchPictures() {
    const auto& rules = match::GameManager::Instances();
    if (rules.empty()) return;
    const match::GameManager& game = *rules.front();
    if (OverlayAlpha() >= 1.0f) {
        // Before the start the overlay waits for the opponent; after the result it says goodbye.
        if (!game.isMatchEnded.get()) ShotOnce("finding_a_match");
        return;
    }
    auto* overlay = presentation::MatchOverlayUI::Instance();
    const bool countdown = overlay != nullptr && overlay->countdownText &&
                           overlay->countdownText->gameObject().activeInHierarchy();
    if (game.isMatchEnded.get()) {
        // The outcome and the trophy changes pop up on the banners with the countdown.
        const ui::Text* outcome = overlay != nullptr ? overlay->localOutcomeText.get() : nullptr;
        // The scale test holds the picture back until the outcome text has grown to its full size.
        if (countdown && outcome != nullptr && outcome->gameObject().activeInHierarchy() &&
            outcome->transform().localScale().x >= 1.0f)
            ShotOnce("match_end");
        return;
    }
    // In play once the start sequence has cleared the screen and the match has run a while.
    if (overlay == nullptr || countdown ||
        (overlay->canvasGroup && overlay->canvasGroup->alpha > 0.0f))
        return;
    // The first value seen serves as the start, so no match length is assumed here. With a first
    // value of 180, the picture is due once the timer reads 160 or less.
    const float timer = game.matchTimer.get();
    if (!firstMatchTimer_) firstMatchTimer_ = timer;
    if (timer <= *firstMatchTimer_ - kInPlayPictureAfter) ShotOnce("match");
}

// Makes at most one move: the first merge found, or else a deployment. With 6 or more filled slots
// merging is skipped, and with fewer than 3 nothing is deployed, which lets the grid fill up
// first.
void ScriptedPlayer::PlayMatchTick() {
    match::PlayerController* controller = match::PlayerController::Instance();
    match::PlayerAPI* api = controller != nullptr ? controller->clientAPI.get() : nullptr;
    if (api == nullptr) return;
    const auto& slots = api->animals();
    const int count = static_cast<int>(slots.size());
    // A slot may be null or hold id 0; both count as empty. Code that reads `slots[i]->id` has to
    // pass this test first.
    auto filledSlot = [&](int i) { return slots[i] && slots[i]->id != 0; };
    // A recipe is looked up on the first animal's entry.
    auto merges = [](int32_t first, int32_t second) {
        match::AnimalDatabase* catalog = match::AnimalDatabase::Instance();
        const match::AnimalData* data = catalog ? catalog->GetAnimalDataById(first) : nullptr;
        if (data == nullptr) return false;
        for (const auto& recipe : data->Recipes())
            if (recipe.inputId == second) return true;
        return false;
    };
    int filled = 0, strongest = -1;
    for (int i = 0; i < count; ++i) {
        if (!filledSlot(i)) continue;
        ++filled;
        // Strength is judged by the id alone, and a tie keeps the lower slot: ids 3, 7, 7 in slots
        // 0 to 2 give slot 1.
        if (strongest < 0 || slots[i]->id > slots[strongest]->id) strongest = i;
    }
    // Merge while there is room; a nearly full grid sends its strongest out.
    if (filled < 6) {
        // Both orders of each pair are tried, such as (0, 2) and (2, 0), because a recipe may be
        // listed on just one of the two animals. The order that matched is also the order passed
        // to Merge.
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                if (i != j && filledSlot(i) && filledSlot(j) &&
                    merges(slots[i]->id, slots[j]->id)) {
                    Log::Info("[ScriptedPlayer] Merges slots {} and {}", i, j);
                    controller->Merge(i, j);
                    return;
                }
    }
    // With 3 to 5 filled slots this point is reached only when no pair merges.
    if (filled < 3 || strongest < 0) return;
    const bool teamZero = api->team.get() == 0;
    // Team 0 deploys into the low rows and the other team into the high ones.
    const int row = teamZero ? engine::Random::RangeInt(0, 3) : engine::Random::RangeInt(7, 10);
    const engine::Vec2Int cell{engine::Random::RangeInt(0, 5), row};
    Log::Info("[ScriptedPlayer] Deploys slot {} at ({}, {})", strongest, cell.x, cell.y);
    controller->DeployAnimal(strongest, cell);
}

void ScriptedPlayer::Update() {
    // Comes before the finish and timeout checks, so neither can leave the pointer held down. The
    // step itself waits until the next frame.
    if (release_) {
        gfx::Input::QueuePointerUp(*release_);
        release_.reset();
        return;
    }
    if (finished()) return;
    const double now = engine::Time::realtimeSinceStartup();
    // The time runs from entering the step and is not renewed by actions within it, so waits,
    // pictures and repeated reads all count against the same limit.
    const double limit = step_ == Step::Match ? matchSeconds : stepSeconds;
    if (now - stepStarted_ > limit) return Fail("no progress for " + std::to_string(limit) + " s");
    // Has to run before the switch, because PopupButton measures the settling time from
    // `shownSince_`.
    if (OpenPopup() != nullptr) {
        if (shownSince_ < 0) shownSince_ = now;
    } else {
        shownSince_ = -1.0;
    }
    MainMenuManager* menu = MainMenuManager::instance();

    switch (step_) {
        case Step::Title: {
            if (menu == nullptr || !menu->titleConnectionStatusText || !menu->clickToStartButton)
                return;
            if (menu->titleConnectionStatusText->text() == "Offline") return Fail("offline");
            if (menu->titleConnectionStatusText->text() != "Click to Start" ||
                !menu->clickToStartButton->interactable() || OverlayShown())
                return;
            // The picture comes before the press, since the press changes the screen.
            if (!Shot("title")) return;
            Press(*menu->clickToStartButton->gameObject().GetComponent<ui::RectTransform>());
            return Enter(Step::Login);
        }
        case Step::Login: {
            if (HomeShown()) return Enter(Step::Home);
            auto* queue = sdui::PopupQueueManager::Instance();
            // The login popup is answered with Quick Play alone. The return holds even while that
            // button isn't ready, so DismissNote never gets to cancel the login.
            if (queue != nullptr &&
                queue->OpenPopupId() == std::optional<std::string>("sdui_login_start")) {
                if (ui::Button* quick = PopupButton("Quick Play"))
                    Press(*quick->gameObject().GetComponent<ui::RectTransform>());
                return;
            }
            DismissNote();
            return;
        }
        case Step::Home: {
            if (OpenPopup() != nullptr) {
                DismissNote();
                return;
            }
            if (!HomeShown() || menu == nullptr) return;
            // Let the last note's closing finish before the picture.
            if (nextAction_ == 0.0) nextAction_ = now + 0.5;
            if (now < nextAction_) return;
            // Read again on each frame that waits for the picture, so the count kept is the one
            // from the frame in which Shot succeeded.
            before_ = ReadCount(menu->trophiesText.get());
            if (!Shot("home")) return;
            nextAction_ = 0.0;
            Log::Info("[ScriptedPlayer] Trophies before the match: " +
                      (before_ ? std::to_string(*before_) : std::string("unknown")));
            // The button is found by its object name rather than its label, and the first match is
            // pressed.
            for (ui::Button* button : engine::FindObjectsOfType<ui::Button>()) {
                if (button->gameObject().name() == "PlayButton") {
                    Press(*button->gameObject().GetComponent<ui::RectTransform>());
                    return Enter(Step::Matchmaking);
                }
            }
            return Fail("no play button");
        }
        case Step::Matchmaking: {
            if (!InMenu()) return Enter(Step::Match);
            if (OpenPopup() != nullptr) return Fail("a warning came instead of the match");
            // Home can still be on the screen right after the press on Play, so seeing it counts
            // as a return only after 5 s.
            if (HomeShown() && now - stepStarted_ > 5.0) return Fail("matchmaking ended at home");
            return;
        }
        case Step::Match: {
            if (InMenu()) return Enter(Step::Result);
            TakeMatchPictures();
            // `nextAction_` is 0 on entry, so the first tick runs at once. Pictures are checked
            // every frame, outside this limit, as their moments can be short.
            if (now >= nextAction_) {
                nextAction_ = now + kMatchActionSeconds;
                PlayMatchTick();
            }
            return;
        }
        case Step::Result: {
            if (OpenPopup() != nullptr) {
                DismissNote();
                return;
            }
            if (!HomeShown() || menu == nullptr) return;
            if (nextAction_ == 0.0) nextAction_ = now + 2.0;  // the trophy feedback plays
            if (now < nextAction_ || TrophyFeedbackPlaying()) return;
            after_ = ReadCount(menu->trophiesText.get());
            // The server stores the result while the client comes home; read it again.
            if (after_ == before_ && refetches_ < 5) {
                ++refetches_;
                nextAction_ = 0.0;
                menu->FetchUserProfile().Forget("[ScriptedPlayer] FetchUserProfile");
                return;
            }
            if (!Shot("result")) return;
            Log::Info("[ScriptedPlayer] Trophies: " +
                      (before_ ? std::to_string(*before_) : std::string("unknown")) + " -> " +
                      (after_ ? std::to_string(*after_) : std::string("unknown")));
            return Enter(Step::Done);
        }
        case Step::Done:
        case Step::Failed:
            return;
    }
}

}  // namespace zoo::frontend
