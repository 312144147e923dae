/*
 * Drives the music manager and the sound effect manager on a manual clock and a null audio
 * backend, so fades, clip ends and source reuse fall on known frames. The music tests fill a
 * manager's clip lists while its object is inactive, wake it, and follow the current source and
 * clip through calls and stepped frames. The effect tests count the sources that play in the
 * manager's pool. The managers are also reached through static instances and the match hooks, and
 * the fixture resets the hooks after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "match/match_hooks.h"
#include "presentation/audio_bgm_manager.h"
#include "presentation/audio_match_presentation.h"
#include "presentation/audio_sfx_manager.h"

namespace zoo::presentation {
namespace {

using audio::AudioClip;
using audio::AudioSource;
using engine::GameObject;

using Clips = std::vector<std::shared_ptr<AudioClip>>;

// Numbers start at 1 while list indices start at 0, so "a2" is the clip at index 1. The expected
// names in the tests depend on this.
Clips MakeClips(const std::string& prefix, int count, float length = 30.0f) {
    Clips clips;
    for (int i = 1; i <= count; ++i)
        clips.push_back(AudioClip::Create(prefix + std::to_string(i), length));
    return clips;
}

class AudioManagersTest : public ::testing::Test {
  protected:
    void SetUp() override { audio::Audio::UseNull(); }
    // The hooks are static, and one test registers a presentation that lives on its own stack, so
    // the registration must not last beyond the test.
    void TearDown() override { match::MatchHooks::Reset(); }

    /// A music manager with `sources` music sources (volumes 0), set up by `author` before it
    /// wakes, as a scene would.
    AudioBgmManager* MakeBgm(const std::function<void(AudioBgmManager&)>& author, int sources = 2) {
        auto* go = GameObject::Create("Music");
        // The object stays inactive while it is put together. Woken earlier, the manager would
        // want to start its default music before it had sources or clips.
        go->SetActive(false);
        auto* bgm = go->AddComponent<AudioBgmManager>();
        for (int i = 0; i < sources; ++i) {
            auto* s = go->AddComponent<AudioSource>();
            s->playOnAwake = false;
            s->loop = true;
            s->SetVolume(0.0f);
            bgm->audio_source.emplace_back(s);
        }
        author(*bgm);
        go->SetActive(true);
        return bgm;
    }
    // The keyed clips go in before the manager wakes. No sources are added here, since the manager
    // brings its own pool.
    AudioSfxManager* MakeSfx(std::vector<AudioClipCommon> common = {}) {
        auto* go = GameObject::Create("Sfx");
        go->SetActive(false);
        auto* sfx = go->AddComponent<AudioSfxManager>();
        sfx->audioclip_common_list = std::move(common);
        go->SetActive(true);
        return sfx;
    }
    static AudioSource& Src(AudioBgmManager& bgm, int i) { return *bgm.audio_source[i]; }
    // Gives the clip name on the source that is current, or an empty name if that source has no
    // clip yet.
    static std::string Current(AudioBgmManager& bgm) {
        auto& clip = Src(bgm, bgm.audio_source_current).clip;
        return clip ? clip->name() : "";
    }
    int Playing(AudioSfxManager& sfx) {
        int n = 0;
        for (auto& s : sfx.audio_sources) n += s->isPlaying() ? 1 : 0;
        return n;
    }

    // Time moves when a test steps the engine, so timings don't depend on the speed of the
    // machine.
    engine::Engine engine{std::make_shared<engine::ManualClock>()};
};

TEST_F(AudioManagersTest, CreationPlaysTheDefaultTypeInTurnOnTheSecondSource) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("menu", 2); });
    EXPECT_EQ(AudioBgmManager::m_instance.get(), bgm);
    EXPECT_EQ(bgm->audio_type_current, AUDIO_BGM_TYPE::MENU);
    // The index starts at 0 and a play moves to the other source, so the first music lands on
    // source 1.
    EXPECT_EQ(bgm->audio_source_current, 1);
    EXPECT_EQ(Current(*bgm), "menu2");  // the rotation starts past index 0
    EXPECT_TRUE(bgm->fading_in_process);
    // The fade takes three seconds, and the manager holds the inverse of that.
    EXPECT_FLOAT_EQ(bgm->fading_duration_inverse, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(bgm->clip_length_remaining, 30.0f);
    EXPECT_TRUE(Src(*bgm, 1).isPlaying());
}

// One row of the rotation test. `plays` needs four entries, because the test compares the sources
// used with a fixed list of four.
struct RotationCase {
    std::string name;
    int clips;
    std::vector<std::string> plays;
};

class RotationTest : public AudioManagersTest,
                     public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, InTurnPlaysFollowTheRotation) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.action_audio = MakeClips("a", GetParam().clips);
        m.enable_override_music = true;
    });
    std::vector<std::string> plays;
    std::vector<int> sources;
    for (std::size_t i = 0; i < GetParam().plays.size(); ++i) {
        bgm->PlayRandom(AUDIO_BGM_TYPE::ACTION);
        plays.push_back(Current(*bgm));
        sources.push_back(bgm->audio_source_current);
    }
    EXPECT_EQ(plays, GetParam().plays);
    // Every play moves to the other source: the default menu type had no clips.
    EXPECT_EQ(sources, (std::vector<int>{1, 0, 1, 0}));
}

// The index starts at 0 and moves on before it is used. Three clips give indices 1, 2, 0, 1, which
// are a2, a3, a1, a2; a single clip wraps round to itself.
INSTANTIATE_TEST_SUITE_P(Clips, RotationTest,
                         ::testing::Values(RotationCase{"OneClip", 1, {"a1", "a1", "a1", "a1"}},
                                           RotationCase{"ThreeClips", 3, {"a2", "a3", "a1", "a2"}}),
                         [](const auto& p) { return p.param.name; });

TEST_F(AudioManagersTest, RandomisedActionDoesNotRestartWhileItPlays) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.action_audio = MakeClips("a", 3);
        m.randomise_music_action = true;
        m.selected_action_index = 0;
    });
    bgm->PlayAction();
    // This is index 1, the next in the rotation. The selected index 0 would have given "a1", so
    // the randomise flag takes precedence over it.
    EXPECT_EQ(Current(*bgm), "a2");
    int source = bgm->audio_source_current;
    bgm->PlayAction();
    // The second call finds action music already playing and leaves source, clip and rotation
    // index as they were.
    EXPECT_EQ(bgm->audio_source_current, source);
    EXPECT_EQ(Current(*bgm), "a2");
    EXPECT_EQ(bgm->random_action_index, 1);
}

TEST_F(AudioManagersTest, SelectedActionCrossFadesAgainOnEveryCall) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.action_audio = MakeClips("a", 3);
        m.selected_action_index = 2;
    });
    bgm->PlayAction();
    EXPECT_EQ(bgm->audio_source_current, 1);
    EXPECT_EQ(Current(*bgm), "a3");
    // Without the randomise flag nothing asks whether the clip is already playing: it starts again
    // on the other source with a new fade.
    bgm->PlayAction();
    EXPECT_EQ(bgm->audio_source_current, 0);
    EXPECT_EQ(Current(*bgm), "a3");
    EXPECT_TRUE(bgm->fading_in_process);
}

TEST_F(AudioManagersTest, CrossFadeEndsWithCurrentFullAndOtherSilentAfterThreeSeconds) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("menu", 1); });
    Src(*bgm, 0).SetVolume(1.0f);  // the old music, fading out
    // 59 frames of 0.05 make 2.95 seconds, just short of the three-second fade. The two frames
    // further down bring it to 3.05, past the end even with some rounding in the sum.
    engine.StepFrames(59, 0.05);
    EXPECT_TRUE(bgm->fading_in_process);
    EXPECT_LT(Src(*bgm, 1).volume(), 1.0f);
    engine.StepFrames(2, 0.05);
    EXPECT_FALSE(bgm->fading_in_process);
    EXPECT_FLOAT_EQ(Src(*bgm, 1).volume(), 1.0f);
    EXPECT_FLOAT_EQ(Src(*bgm, 0).volume(), 0.0f);
    // A volume set afterwards stays: no fade runs.
    bgm->SetVolume(0.4f);
    // A fade that was still running would change the volumes again during this frame.
    engine.Step(0.05);
    EXPECT_FLOAT_EQ(Src(*bgm, 1).volume(), 0.4f);
    EXPECT_FLOAT_EQ(Src(*bgm, 0).volume(), 0.4f);
}

TEST_F(AudioManagersTest, FadeFollowsScaledTimeWhileTheClipTimerRunsUnscaled) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("menu", 1, 1.0f); });
    engine::Time::SetTimeScale(0.0f);
    // Ten frames of 0.05 take half a second off the one-second clip, although scaled time stands
    // still. The fade gets no time at all, so the new music stays silent.
    engine.StepFrames(10, 0.05);
    EXPECT_FLOAT_EQ(Src(*bgm, 1).volume(), 0.0f);
    EXPECT_NEAR(bgm->clip_length_remaining, 0.5f, 1e-4f);
    // The time scale is static, so it is put back for whatever runs next.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(AudioManagersTest, AnEndedClipIsFollowedOnlyWithTheOverrideFlag) {
    auto* plain = MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("m", 2, 0.5f); });
    // One second passes, twice the length of the clip. Its timer runs out, but without the flag
    // the manager stays on the same source and clip.
    engine.StepFrames(20, 0.05);
    EXPECT_EQ(plain->audio_source_current, 1);
    EXPECT_EQ(Current(*plain), "m2");
    EXPECT_LE(plain->clip_length_remaining, 0.0f);

    // The flag also works on a clip that has already ended: the next frame moves on from "m2" at
    // index 1, wraps round to "m1" and sets the timer to the full length again.
    plain->enable_override_music = true;
    engine.Step(0.05);
    EXPECT_EQ(plain->audio_source_current, 0);
    EXPECT_EQ(Current(*plain), "m1");
    EXPECT_FLOAT_EQ(plain->clip_length_remaining, 0.5f);
}

TEST_F(AudioManagersTest, CustomMusicRepeatsOntoTheOtherSourceUntilStopped) {
    auto* bgm = MakeBgm([](AudioBgmManager&) {});
    auto custom = AudioClip::Create("custom", 0.2f);
    bgm->PlaySelected(custom);
    EXPECT_EQ(bgm->audio_source_current, 1);
    // The end value of the enum serves for music that is in none of the lists. It is also the
    // value before anything has played.
    EXPECT_EQ(bgm->audio_type_current, AUDIO_BGM_TYPE::NUM_BGM_TYPES);
    engine.StepFrames(5, 0.05);  // the clip's time runs out
    // Six frames make 0.3 seconds, time for the 0.2-second clip to end once but not twice. So
    // exactly one change of source is expected.
    engine.Step(0.05);
    EXPECT_EQ(bgm->audio_source_current, 0);
    EXPECT_EQ(Current(*bgm), "custom");
    bgm->StopPlayCustom();
    // Half a second would be enough for two more repeats, so an unchanged source shows that the
    // repeating has stopped.
    engine.StepFrames(10, 0.05);
    EXPECT_EQ(bgm->audio_source_current, 0);
    EXPECT_EQ(bgm->custom_bgm, nullptr);
}

TEST_F(AudioManagersTest, SkipEndsTheClipForTheNextFrame) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.menu_audio = MakeClips("m", 3);
        m.enable_override_music = true;
    });
    bgm->Skip();
    // The menu music began with "m2" on waking and has nearly 30 seconds left. Skip uses that time
    // up, and with the override flag set this frame plays the next clip.
    engine.Step(0.05);
    EXPECT_EQ(Current(*bgm), "m3");
}

TEST_F(AudioManagersTest, UnknownTypesAndBadSelectionsChangeNothing) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.ambient_audio = MakeClips("amb", 2);
        m.selected_ambient_index = 2;  // past the clips
        m.enable_override_music = true;
    });
    engine::LogCapture log;
    auto unknown = static_cast<AUDIO_BGM_TYPE>(7);
    bgm->PlayRandom(AUDIO_BGM_TYPE::NUM_BGM_TYPES);
    bgm->PlayRandom(unknown);
    bgm->PlayAmbient();
    bgm->PlaySelected(AUDIO_BGM_TYPE::MENU);  // -1
    bgm->PlayBgmType(unknown);
    // Three of the five calls log this warning. None of them starts music, as the source index and
    // the type below still have their starting values.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning, "Music not selected"), 3);
    EXPECT_EQ(bgm->audio_source_current, 0);
    EXPECT_EQ(bgm->audio_type_current, AUDIO_BGM_TYPE::NUM_BGM_TYPES);
    EXPECT_EQ(bgm->GetAudioType(AUDIO_BGM_TYPE::NUM_BGM_TYPES), nullptr);
    EXPECT_EQ(bgm->GetAudioType(unknown), nullptr);
    // A real type gives the address of the manager's own list and not a copy. The end value and
    // unknown values give null, so callers have to check.
    EXPECT_EQ(bgm->GetAudioType(AUDIO_BGM_TYPE::AMBIENT), &bgm->ambient_audio);
    // The override's frame rule with nothing played yet is quiet too.
    engine.StepFrames(3, 0.05);
    EXPECT_EQ(bgm->audio_source_current, 0);
}

TEST_F(AudioManagersTest, MusicTakesTurnsOnTheTwoFadedSourcesOnly) {
    auto* bgm = MakeBgm(
        [](AudioBgmManager& m) {
            m.ambient_audio = MakeClips("amb", 1);
            m.selected_ambient_index = 0;
        },
        3);
    std::vector<int> sources;
    for (int i = 0; i < 4; ++i) {
        bgm->PlayAmbient();
        sources.push_back(bgm->audio_source_current);
    }
    // Taking turns over the number of sources would give 1, 2, 0, 1 here. The cross-fade works
    // between sources 0 and 1, so music on a third one would be outside it.
    EXPECT_EQ(sources, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_FALSE(Src(*bgm, 2).isPlaying());
}

TEST_F(AudioManagersTest, ALaterMusicManagerRemovesItselfAndTheFirstPlaysOn) {
    auto* first = MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("menu", 1); });
    // The second scene brings its own pair of managers, which then meet the pair that is already
    // running.
    engine::SceneManager::RegisterScene("Next", [this](engine::Scene&) {
        MakeBgm([](AudioBgmManager& m) { m.menu_audio = MakeClips("other", 1); });
        MakeSfx();
    });
    auto* firstSfx = MakeSfx();
    engine.Step(0.05);
    engine::SceneManager::LoadScene("Next");
    // Two frames leave room for the scene load and for the removal of the later managers, which
    // need not be finished when the call returns.
    engine.Step(0.05);
    engine.Step(0.05);
    EXPECT_EQ(AudioBgmManager::m_instance.get(), first);
    EXPECT_EQ(AudioSfxManager::m_instance.get(), firstSfx);
    EXPECT_EQ(engine::FindObjectsOfType<AudioBgmManager>().size(), 1u);
    EXPECT_EQ(engine::FindObjectsOfType<AudioSfxManager>().size(), 1u);
    // The first manager has outlived its scene, and its music went on without a restart or a
    // change of clip.
    EXPECT_TRUE(Src(*first, 1).isPlaying());
    EXPECT_EQ(Current(*first), "menu1");
}

TEST_F(AudioManagersTest, ElevenOverlappingEffectsGrowThePoolByOneAndIdleSourcesAreReused) {
    auto* sfx = MakeSfx();
    ASSERT_EQ(sfx->audio_sources.size(), 10u);
    auto clip = AudioClip::Create("hit", 1.0f);
    // The pool starts with ten sources. The eleventh clip finds them all busy, so one source is
    // added and no playing effect is cut off.
    for (int i = 0; i < 11; ++i) sfx->OnPlayNewAudioClip(clip);
    EXPECT_EQ(sfx->audio_sources.size(), 11u);
    EXPECT_EQ(Playing(*sfx), 11);
    // 21 frames make 1.05 seconds, just past the end of the one-second clips.
    engine.StepFrames(21, 0.05);
    EXPECT_EQ(Playing(*sfx), 0);
    sfx->OnPlayNewAudioClip(clip);
    EXPECT_EQ(sfx->audio_sources.size(), 11u);
    // The search for an idle source begins at the front, so the first one is used again and the
    // pool keeps its size.
    EXPECT_TRUE(sfx->audio_sources[0]->isPlaying());
    // Also covers the source that was added later. A looping source would not become idle again
    // and would be lost to the pool.
    for (auto& s : sfx->audio_sources) {
        EXPECT_FALSE(s->loop);
        EXPECT_FALSE(s->playOnAwake);
    }
}

TEST_F(AudioManagersTest, KeyedClipsPlayEveryExactMatch) {
    auto* sfx = MakeSfx({{"Win", AudioClip::Create("win-a", 1)},
                         {"Lose", AudioClip::Create("lose", 1)},
                         {"Win", AudioClip::Create("win-b", 1)}});
    engine::LogCapture log;
    // Keys are compared with upper and lower case kept apart, so "win" doesn't find "Win". A key
    // without a match plays nothing and logs nothing.
    sfx->OnPlayNewAudioClip(std::string("win"));
    sfx->OnPlayNewAudioClip(std::string("Fight4"));
    EXPECT_EQ(Playing(*sfx), 0);
    EXPECT_TRUE(log.lines().empty());
    sfx->OnPlayNewAudioClip(std::string("Win"));
    // Both entries under "Win" start, each on its own source, in the order of the list.
    EXPECT_EQ(Playing(*sfx), 2);
    EXPECT_EQ(sfx->audio_sources[0]->clip->name(), "win-a");
    EXPECT_EQ(sfx->audio_sources[1]->clip->name(), "win-b");
    EXPECT_FLOAT_EQ(sfx->audio_sources[1]->volume(), 1.0f);
}

TEST_F(AudioManagersTest, OnlyTwoDimensionalEffectsPlay) {
    auto* sfx = MakeSfx();
    sfx->sfx_type_current = SFX_TYPE::_3D;
    // Called directly, the search keeps the type set above, and for 3D it plays nothing.
    sfx->SearchAndPlayAudioClip(AudioClip::Create("x", 1));
    EXPECT_EQ(Playing(*sfx), 0);
    sfx->OnPlayNewAudioClip(AudioClip::Create("x", 1));  // sets 2D again
    EXPECT_EQ(Playing(*sfx), 1);
}

TEST_F(AudioManagersTest, MatchHooksReachTheManagers) {
    auto* bgm = MakeBgm([](AudioBgmManager& m) {
        m.action_audio = MakeClips("act", 1);
        m.selected_action_index = 0;
    });
    auto* sfx = MakeSfx({{"Deploy", AudioClip::Create("deploy", 1)}});
    engine::Resources::Register<AudioClip>("moo", AudioClip::Create("moo", 1));
    // The presentation is given no managers, so it has to find the living ones by itself.
    AudioMatchPresentation presentation;
    match::MatchHooks::Register(presentation);
    match::MatchHooks::Presentation().PlayActionMusic();
    EXPECT_EQ(Current(*bgm), "act1");
    match::MatchHooks::Presentation().PlaySfxKey("Deploy");
    match::MatchHooks::Presentation().PlaySfxClip2D("moo");
    match::MatchHooks::Presentation().PlaySfxClip2D("missing");
    // The keyed clip and the registered one play. The name without a registered clip is passed
    // over and takes no source.
    EXPECT_EQ(Playing(*sfx), 2);
    EXPECT_EQ(sfx->audio_sources[1]->clip->name(), "moo");
}

}  // namespace
}  // namespace zoo::presentation
