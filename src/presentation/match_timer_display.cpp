/*
 * Writes the match time or an overtime notice into a text widget on each update, reading both from
 * the game manager's state.
 */
#include "presentation/match_timer_display.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/scene_manager.h"
#include "match/game_manager.h"
#include "ui/text.h"

namespace zoo::presentation {

namespace {
constexpr gfx::Color kOvertime{1.0f, 0.0f, 0.0f, 1.0f};
constexpr gfx::Color kClock{0.0f, 0.0f, 0.0f, 1.0f};
}  // namespace

// Both parts are rounded down: 125.7 gives 2 minutes and 5 seconds, "02:05", and 0.9 already shows
// "00:00".
std::string MatchTimerDisplay::Format(float seconds) {
    const float minutes = std::floor(seconds / 60.0f);
    const float rest = std::floor(seconds - 60.0f * minutes);
    return fmt::format("{:02}:{:02}", static_cast<int>(minutes), static_cast<int>(rest));
}

void MatchTimerDisplay::Update() {
    const match::GameManager* rules = match::GameManager::GetInstance(gameObject().scene());
    // The manager of the widget's own scene comes first; one found elsewhere only stands in for
    // it.
    if (rules == nullptr) rules = engine::FindObjectOfType<match::GameManager>();
    ui::Text* text = timerText.get();
    if (rules == nullptr || text == nullptr) return;
    if (rules->isOvertime.get()) {
        text->SetText("OVERTIME");
        text->color = kOvertime;
    } else {
        text->SetText(Format(rules->matchTimer.get()));
        text->color = kClock;
    }
}

}  // namespace zoo::presentation
