#include "audio/audio_source.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"

namespace zoo::audio {
namespace {

using engine::Engine;
using engine::GameObject;
using engine::ManualClock;

class AudioSourceTest : public ::testing::Test {
  protected:
    void SetUp() override { Audio::UseNull(); }
    Engine engine{std::make_shared<ManualClock>()};
};

TEST_F(AudioSourceTest, PlaysForTheClipLengthOnTheEngineClock) {
    auto* source = GameObject::Create("s")->AddComponent<AudioSource>();
    source->clip = AudioClip::Create("beep", 0.5f);
    EXPECT_FALSE(source->isPlaying());  // no clip at enable time: nothing started
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    engine.StepFrames(9, 0.05);  // 0.45 s
    EXPECT_TRUE(source->isPlaying());
    engine.Step(0.05);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ALoopPlaysUntilStoppedAndPlayRestarts) {
    auto* source = GameObject::Create("s")->AddComponent<AudioSource>();
    source->clip = AudioClip::Create("loop", 0.1f);
    source->loop = true;
    source->Play();
    engine.StepFrames(10, 0.05);
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    source->loop = false;
    source->Play();
    engine.Step(0.05);
    source->Play();  // from the start again: a full 0.1 s from now
    engine.Step(0.05);
    EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsAtEnableAndDisablingStops) {
    auto* go = GameObject::Create("s");
    go->SetActive(false);
    auto* source = go->AddComponent<AudioSource>();
    source->clip = AudioClip::Create("intro", 2.0f);
    EXPECT_FALSE(source->isPlaying());
    go->SetActive(true);
    EXPECT_TRUE(source->isPlaying());
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, NoClipPlaysNothing) {
    auto* source = GameObject::Create("s")->AddComponent<AudioSource>();
    source->Play();
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, VolumeIsClamped) {
    auto* source = GameObject::Create("s")->AddComponent<AudioSource>();
    source->SetVolume(1.5f);
    EXPECT_FLOAT_EQ(source->volume(), 1.0f);
    source->SetVolume(-1.0f);
    EXPECT_FLOAT_EQ(source->volume(), 0.0f);
}

/// A file in a folder private to this process (other builds on the machine run these tests at
/// the same time), removed with the object.
struct ScratchFile {
    explicit ScratchFile(const std::string& name)
        : path(std::filesystem::path(::testing::TempDir()) /
               ("zoo-audio-" + std::to_string(::getpid())) / name) {
        std::filesystem::create_directories(path.parent_path());
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path.parent_path(), ignored);  // once it is empty
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    std::filesystem::path path;
};

/// A mono 16-bit PCM WAV of that many samples at that rate.
const std::filesystem::path& WriteWav(const std::filesystem::path& path, int rate, int samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t data = static_cast<std::uint32_t>(samples) * 2;
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 40) * 800));
    return path;
}

TEST(AudioClipTest, LoadsAWavWithItsLength) {
    ScratchFile wav("quarter.wav");
    auto clip = AudioClip::Load(WriteWav(wav.path, 8000, 2000));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "quarter");
    EXPECT_FLOAT_EQ(clip->length(), 0.25f);
    EXPECT_FALSE(clip->fileBytes().empty());
}

TEST(AudioClipTest, MissingOrBrokenFilesGiveNoClip) {
    EXPECT_EQ(AudioClip::Load("/nonexistent/x.wav"), nullptr);
    ScratchFile broken("broken.wav");
    std::ofstream(broken.path) << "not a wav";
    EXPECT_EQ(AudioClip::Load(broken.path), nullptr);
}

TEST(MixerBackendTest, PlaysAndStopsThroughSdlMixerOnTheDummyDevice) {
    Engine engine{std::make_shared<ManualClock>()};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(Audio::UseMixer());
    ScratchFile wav("long.wav");
    auto clip = AudioClip::Load(WriteWav(wav.path, 8000, 80000));
    ASSERT_TRUE(clip);
    auto* source = GameObject::Create("s")->AddComponent<AudioSource>();
    source->clip = clip;
    source->Play();
    EXPECT_TRUE(source->isPlaying());
    // More overlapping voices than the mixer starts with channels for.
    std::vector<AudioSource*> more;
    for (int i = 0; i < 20; ++i) {
        more.push_back(GameObject::Create("m")->AddComponent<AudioSource>());
        more.back()->clip = clip;
        more.back()->Play();
    }
    for (auto* s : more) EXPECT_TRUE(s->isPlaying());
    EXPECT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(more.front()->isPlaying());
    Audio::UseNull();
}

}  // namespace
}  // namespace zoo::audio
