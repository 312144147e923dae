/*
 * Checks the two halves of a bar that travels as a start value and a rate instead of a stream of
 * values. The sender is fed a fill, a rate and a frame time and answers whether the other side
 * could have worked that fill out alone. The runner does this working out, moving the last value
 * it was given along at its rate until it is full or at zero. Both keep state between calls, so
 * the order of calls matters.
 */
#include "match/bar_fill.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace zoo::match {
namespace {

/// One frame of a bar on the server: its fill, its rate and the frame time, and whether the
/// clients must be told.
struct BarFrame {
    double fill;
    double rate;
    double dt;
    bool told;
};
struct SenderCase {
    const char* name;
    std::vector<BarFrame> frames;
};

void PrintTo(const SenderCase& c, std::ostream* os) {
    *os << c.name;
}

class BarFillSenderTest : public ::testing::TestWithParam<SenderCase> {};

// One sender lives through a whole case, so a frame is judged against the last told start. With
// 0.1 at rate 2.0 told, 0.05 s later 0.1 + 2.0 * 0.05 = 0.2 is expected and stays untold. fill()
// and rate() must follow the frame even then.
TEST_P(BarFillSenderTest, TellsOnlyWhatDoesNotFollowFromTheLastStart) {
    BarFillSender sender;
    const auto& frames = GetParam().frames;
    for (size_t i = 0; i < frames.size(); ++i) {
        const BarFrame& f = frames[i];
        EXPECT_EQ(sender.Changed(f.fill, f.rate, f.dt), f.told) << "frame " << i;
        EXPECT_FLOAT_EQ(sender.fill(), static_cast<float>(f.fill));
        EXPECT_FLOAT_EQ(sender.rate(), static_cast<float>(f.rate));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarFillSenderTest,
    ::testing::Values(
        SenderCase{"AFillAtItsRateIsToldOnce",
                   {{0.1, 2.0, 0.05, true}, {0.2, 2.0, 0.05, false}, {0.3, 2.0, 0.05, false}}},
        SenderCase{"ARestartIsTold",
                   {{0.9, 2.0, 0.05, true}, {1.0, 2.0, 0.05, false}, {0.0, 2.0, 0.05, true}}},
        SenderCase{"AJumpWithoutTimeIsTold", {{0.1, 2.0, 0.05, true}, {0.5, 2.0, 0.0, true}}},
        SenderCase{"AnotherRateIsTold", {{0.1, 2.0, 0.05, true}, {0.2, 1.0, 0.05, true}}},
        SenderCase{"AHeldFillIsToldOnce",
                   {{0.4, 2.0, 0.05, true}, {0.4, 0.0, 0.05, true}, {0.4, 0.0, 0.05, false}}},
        SenderCase{"AnEmptyBarIsToldEvenAsTheFirstWord", {{0.0, 0.0, 0.05, true}}},
        // Where the clients' runner stops by itself there is nothing to tell.
        SenderCase{"ABarThatReachesFullAndStopsThereIsNotToldItsStop",
                   {{0.9, 2.0, 0.05, true}, {1.0, 0.0, 0.05, false}, {1.0, 0.0, 0.05, false}}},
        SenderCase{"ACountdownIsToldItsStartAndNotItsRunningOut",
                   {{1.8, -1.0, 0.0, true},
                    {0.9, -1.0, 0.9, false},
                    {0.0, 0.0, 0.9, false},
                    {0.0, 0.0, 0.05, false}}},
        SenderCase{"ACountdownStartedAgainFromTheSameValueIsToldAgain",
                   {{1.8, -1.0, 0.0, true}, {0.0, 0.0, 1.8, false}, {1.8, -1.0, 0.05, true}}},
        SenderCase{"ACountdownHeldMidWayIsTold",
                   {{1.8, -1.0, 0.0, true}, {1.0, -1.0, 0.8, false}, {1.0, 0.0, 0.0, true}}}),
    [](const ::testing::TestParamInfo<SenderCase>& param) { return param.param.name; });

// The 72,000 steps of 1/120 s add up to about 600 s, so the fill runs once from 0 to 1. The sum
// gathers rounding error on the way, which must not be mistaken for a jump.
TEST(BarFillSender, AFiveSecondTimerSummedFrameByFrameForMinutesIsToldOnce) {
    BarFillSender sender;
    double timer = 0.0;
    int told = 0;
    for (int frame = 0; frame < 120 * 600; ++frame) {
        timer += 1.0 / 120.0;
        if (sender.Changed(timer / 600.0, 1.0 / 600.0, 1.0 / 120.0)) ++told;
    }
    EXPECT_EQ(told, 1);
}

TEST(BarFillSender, HoldingTellsOnlyARunningFill) {
    BarFillSender sender;
    EXPECT_FALSE(sender.Held(0.0));
    EXPECT_FALSE(sender.told());
    sender.Changed(0.25, 2.0, 0.05);
    // The hold comes at 0.3 while the fill was running from 0.25, so it is news and sets the rate
    // to 0. The same hold again changes nothing.
    EXPECT_TRUE(sender.Held(0.3));
    EXPECT_FLOAT_EQ(sender.fill(), 0.3f);
    EXPECT_FLOAT_EQ(sender.rate(), 0.0f);
    EXPECT_FALSE(sender.Held(0.3));
}

TEST(BarFillRunner, RunsToFullAndStopsThereAndHoldsAStoppedFillAsSent) {
    BarFillRunner runner;
    runner.Set(0.5f, 2.0f);
    EXPECT_FLOAT_EQ(runner.Advance(0.1), 0.7f);
    EXPECT_TRUE(runner.running());
    // 0.7 + 2.0 * 0.5 would be 1.7; the run is cut at 1 and ends there.
    EXPECT_FLOAT_EQ(runner.Advance(0.5), 1.0f);
    EXPECT_FALSE(runner.running());
    EXPECT_FLOAT_EQ(runner.Advance(0.5), 1.0f);
    // An egg's last progress may lie just past full.
    runner.Set(1.004f, 0.0f);
    EXPECT_FLOAT_EQ(runner.Advance(0.5), 1.004f);
}

TEST(BarFillRunner, RunsACountdownDownToZeroAndStopsThere) {
    BarFillRunner runner;
    runner.Set(1.8f, -1.0f);
    EXPECT_FLOAT_EQ(runner.Advance(0.0), 1.8f);
    EXPECT_TRUE(runner.running());
    // 1.8 - 1.3 leaves 0.5, and a further second would give -0.5, which is cut to 0.
    EXPECT_FLOAT_EQ(runner.Advance(1.3), 0.5f);
    EXPECT_FLOAT_EQ(runner.Advance(1.0), 0.0f);
    EXPECT_FALSE(runner.running());
    EXPECT_FLOAT_EQ(runner.fill(), 0.0f);
}

}  // namespace
}  // namespace zoo::match
