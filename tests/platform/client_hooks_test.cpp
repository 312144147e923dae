/*
 * Checks UTC time text in both directions and the filter that decides which addresses may be
 * opened. Both parts work from tables of accepted and refused input, and the loops print the
 * offending text when a case fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/open_url.h"
#include "platform/time_format.h"

namespace zoo::platform {
namespace {

using namespace std::chrono;

// Ticks are 100 ns, the unit of the seventh fraction digit, so 5000000 is half a second. The date
// should be a real one, since nothing here checks it.
UtcTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, int64_t ticks = 0) {
    return time_point_cast<UtcTicks>(sys_days(year_month_day{year(y), month(mo), day(d)})) +
           hours(h) + minutes(mi) + seconds(s) + UtcTicks(ticks);
}

TEST(RoundTripTime, FormatsSevenFractionDigitsAndReadsItBack) {
    const UtcTime time = At(2026, 3, 4, 5, 6, 7, 1234567);
    EXPECT_EQ(FormatRoundTripUtc(time), "2026-03-04T05:06:07.1234567Z");
    EXPECT_EQ(FormatRoundTripUtc(At(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59.0000000Z");
    EXPECT_EQ(ParseRoundTripUtc(FormatRoundTripUtc(time)), time);
    // A clock reading brings an arbitrary fraction; UtcTime holds whole ticks, so seven digits
    // lose nothing.
    const UtcTime now = UtcNow();
    EXPECT_EQ(ParseRoundTripUtc(FormatRoundTripUtc(now)), now);
}

TEST(RoundTripTime, ReadsOtherIsoFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<UtcTime> expected;
    };
    // An offset is subtracted to reach UTC: 05:06:07+02:00 is 03:06:07, and 23:30 at -01:00 falls
    // on the next day. Text without a zone counts as UTC. An eighth fraction digit is refused, not
    // rounded.
    const Case cases[] = {
        {"2026-03-04T05:06:07Z", At(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04T05:06:07", At(2026, 3, 4, 5, 6, 7)},
        {"2026-03-04 05:06:07.5Z", At(2026, 3, 4, 5, 6, 7, 5000000)},
        {"2026-03-04T05:06:07+02:00", At(2026, 3, 4, 3, 6, 7)},
        {"2026-03-04T23:30:00-01:00", At(2026, 3, 5, 0, 30, 0)},
        {"2024-02-29T00:00:00Z", At(2024, 2, 29, 0, 0, 0)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-02-30T00:00:00Z", std::nullopt},
        {"2026-03-04T24:00:00Z", std::nullopt},
        {"2026-03-04T05:06:07.12345678Z", std::nullopt},
        {"2026-03-04T05:06:07.Z", std::nullopt},
        {"2026-03-04T05:06:07Zjunk", std::nullopt},
        {"2026-3-4T05:06:07Z", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRoundTripUtc(c.text), c.expected) << c.text;
}

TEST(OpenUrl, OnlyAbsoluteWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool web;
    };
    // The scheme matches in either case, but a host must follow it, and a space or newline
    // anywhere spoils the address.
    const Case cases[] = {
        {"https://play.example.com/store?id=zoo", true},
        {"HTTP://example.org", true},
        {"http://127.0.0.1:8080/", true},
        {"", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=zoo", false},
        {"/usr/bin/xterm", false},
        {"--help", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nrm", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebUrl(c.url), c.web) << c.url;
    // Only addresses that must be refused are passed to OpenURL, so a passing run opens nothing.
    EXPECT_FALSE(OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(OpenURL("--version"));
}

}  // namespace
}  // namespace zoo::platform
