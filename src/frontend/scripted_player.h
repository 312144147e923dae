#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "engine/component.h"
#include "engine/vec.h"

namespace zoo::ui {
class Button;
class RectTransform;
}  // namespace zoo::ui

namespace zoo::frontend {

/// Plays the client through one match the way a person would, with pointer presses on what the
/// screen shows: "Click to Start", Quick Play, the OK of each note, Play; in the match it merges
/// and deploys through its player connection; back home it waits for the trophy change. It
/// reports the trophies before and after, and when a folder is given saves the pictures
/// "title", "home", "finding_a_match" (the match scene waiting for the opponent), "match" (the
/// board in play), "match_end" (the result banners) and "result" (home after the match). Used
/// when the client runs without a display, and by the end-to-end tests in a real window.
class ScriptedPlayer : public engine::Component {
  public:
    enum class Step { Title, Login, Home, Matchmaking, Match, Result, Done, Failed };

    /// Where the pictures go; none: no pictures.
    std::optional<std::filesystem::path> screenshotFolder;
    /// Seconds of real time a step may take before the run counts as failed (a match is allowed
    /// `matchSeconds`).
    double stepSeconds = 120.0;
    double matchSeconds = 900.0;

    Step step() const { return step_; }
    bool finished() const { return step_ == Step::Done || step_ == Step::Failed; }
    /// The trophy count shown at home before and after the match.
    std::optional<int> trophiesBefore() const { return before_; }
    std::optional<int> trophiesAfter() const { return after_; }

    void Awake() override;
    void Update() override;

  private:
    void Enter(Step next);
    void Fail(const std::string& why);
    /// Presses and, next frame, releases the pointer over the rectangle's centre.
    void Press(const ui::RectTransform& target);
    /// The button of the open popup whose label reads `label`, once its opening has settled.
    ui::Button* PopupButton(const std::string& label) const;
    /// Closes a note or greeting with its OK (a prompt with Cancel is cancelled). True when it
    /// pressed something.
    bool DismissNote();
    static bool TrophyFeedbackPlaying();
    bool HomeShown() const;
    /// Saves the picture once a frame showing the present state has been drawn; true once
    /// saved (at once without a folder).
    bool Shot(const std::string& name);
    /// Shot, once per run for each name.
    void ShotOnce(const std::string& name);
    void TakeMatchPictures();
    void PlayMatchTick();

    Step step_ = Step::Title;
    double stepStarted_ = 0.0;
    double nextAction_ = 0.0;
    double shownSince_ = -1.0;
    std::optional<engine::Vec2> release_;
    std::optional<int> before_;
    std::optional<int> after_;
    int refetches_ = 0;
    std::string shotName_;
    int64_t shotFrame_ = 0;
    std::set<std::string> shotsTaken_;
    /// The match timer when the match screen was first seen.
    std::optional<float> firstMatchTimer_;
};

}  // namespace zoo::frontend
