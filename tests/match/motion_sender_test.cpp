#include "match/motion_sender.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zoo::match {
namespace {

using engine::Vec2;

/// One server frame of a unit: where it is, the velocity it moves at, the clock, and whether
/// the clients must be told. `sent` says the send took this frame's values.
struct MotionFrame {
    Vec2 position;
    Vec2 velocity;
    double time;
    bool due;
    bool sent;
};
struct MotionCase {
    const char* name;
    std::vector<MotionFrame> frames;
};

void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

class MotionSenderTest : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MotionSenderTest, TellsOnlyWhatTheClientsRunDoesNotGive) {
    MotionSender sender;
    const auto& frames = GetParam().frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        const MotionFrame& f = frames[i];
        EXPECT_EQ(sender.Due(f.position, f.velocity, f.time), f.due) << "frame " << i;
        if (f.sent) sender.Told(f.position, f.velocity, f.time);
    }
}

constexpr Vec2 kUp{0.0f, 1.0f};
constexpr Vec2 kDown{0.0f, -1.0f};
constexpr Vec2 kStill{};

INSTANTIATE_TEST_SUITE_P(
    Cases, MotionSenderTest,
    ::testing::Values(
        MotionCase{"TheFirstWordIsAlwaysDue", {{{2.0f, 3.0f}, kStill, 0.0, true, true}}},
        MotionCase{"AStandingUnitIsToldOnce",
                   {{{2.0f, 3.0f}, kStill, 0.0, true, true},
                    {{2.0f, 3.0f}, kStill, 1.0, false, false},
                    {{2.0f, 3.0f}, kStill, 60.0, false, false}}},
        MotionCase{"AWalkAtItsVelocityIsToldOnce",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true},
                    {{1.0f, 0.5f}, kUp, 0.5, false, false},
                    {{1.0f, 4.0f}, kUp, 4.0, false, false}}},
        MotionCase{"AStartIsDue",
                   {{{1.0f, 0.0f}, kStill, 0.0, true, true}, {{1.0f, 0.0f}, kUp, 0.1, true, true}}},
        MotionCase{"AStopIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true}, {{1.0f, 1.0f}, kStill, 1.0, true, true}}},
        MotionCase{"ATurnIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true}, {{1.0f, 1.0f}, kDown, 1.0, true, true}}},
        MotionCase{"AnotherSpeedIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true},
                    {{1.0f, 1.0f}, Vec2{0.0f, 1.05f}, 1.0, true, true}}},
        MotionCase{"ALaneChangeStartIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true},
                    {{1.0f, 1.0f}, Vec2{2.0f, 1.0f}, 1.0, true, true}}},
        MotionCase{"AJumpAsideIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true}, {{2.0f, 0.5f}, kUp, 0.5, true, true}}},
        MotionCase{"AStrayWithinTheToleranceIsNotDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true},
                    {{1.02f, 1.0f}, kUp, 1.0, false, false},
                    {{1.0f, 0.98f}, kUp, 1.0, false, false}}},
        MotionCase{"AStrayBeyondTheToleranceIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true}, {{1.0f, 0.96f}, kUp, 1.0, true, true}}},
        // A unit that fell behind (a server frame shortened to its cap) is told where it is.
        MotionCase{"AUnitThatFallsBehindTheClockIsDue",
                   {{{1.0f, 0.0f}, kUp, 0.0, true, true},
                    {{1.0f, 0.5f}, kUp, 0.5, false, false},
                    {{1.0f, 0.8f}, kUp, 1.0, true, true},
                    {{1.0f, 1.3f}, kUp, 1.5, false, false}}},
        // Until the send takes the values, the rule compares with what the clients had before.
        MotionCase{"WhatIsNotSentYetIsStillDue",
                   {{{1.0f, 0.0f}, kStill, 0.0, true, true},
                    {{1.0f, 0.0f}, kUp, 0.1, true, false},
                    {{1.0f, 0.1f}, kUp, 0.2, true, true},
                    {{1.0f, 0.2f}, kUp, 0.3, false, false}}}),
    [](const ::testing::TestParamInfo<MotionCase>& param) { return param.param.name; });

TEST(MotionSender, AWalkTheBoardsLengthSummedFrameByFrameIsToldOnce) {
    // The slowest walker, boosted by a holy cow, over uneven frames as a loaded server has.
    const Vec2 velocity{0.0f, 0.6f * 1.05f};
    MotionSender sender;
    Vec2 position{3.0f, 0.5f};
    double now = 0.0;
    int told = 0;
    for (int frame = 0; position.y < 9.5f; ++frame) {
        if (sender.Due(position, velocity, now)) {
            sender.Told(position, velocity, now);
            ++told;
        }
        const double dt = frame % 3 == 0 ? 0.0095 : 0.0078;
        position += velocity * static_cast<float>(dt);
        now += dt;
    }
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace zoo::match
