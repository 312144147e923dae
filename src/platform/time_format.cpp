/*
 * Writes UTC instants as fixed-width text and reads them back, at a resolution of 100 ns. The
 * parser walks the text once from left to right with a shared position that the two small helpers
 * move forward on success. Field ranges and the calendar date are checked only after the whole
 * text has been consumed.
 */
#include "platform/time_format.h"

#include <cstdio>

namespace zoo::platform {

namespace {

using namespace std::chrono;

/// Reads exactly `count` digits at `at`, moving past them.
bool Digits(std::string_view text, size_t& at, size_t count, int& value) {
    // Signs and spaces are refused. On failure `at` stays where it was, but `value` may already
    // have been changed.
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool Expect(std::string_view text, size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

}  // namespace

UtcTime UtcNow() {
    return time_point_cast<UtcTicks>(system_clock::now());
}

std::string FormatRoundTripUtc(UtcTime time) {
    // Rounding down, not towards zero, keeps the time of day non-negative before 1970: one tick
    // before the epoch is 1969-12-31 at 23:59:59.9999999.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    const auto ticks = clock.subseconds().count();
    char text[40];
    std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<long long>(ticks));
    return text;
}

std::optional<UtcTime> ParseRoundTripUtc(std::string_view text) {
    size_t at = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!Digits(text, at, 4, y) || !Expect(text, at, '-') || !Digits(text, at, 2, mo) ||
        !Expect(text, at, '-') || !Digits(text, at, 2, d))
        return std::nullopt;
    if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' '))
        return std::nullopt;
    ++at;
    if (!Digits(text, at, 2, h) || !Expect(text, at, ':') || !Digits(text, at, 2, mi) ||
        !Expect(text, at, ':') || !Digits(text, at, 2, s))
        return std::nullopt;
    int64_t ticks = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        size_t digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // An eighth digit is refused instead of being rounded away.
            if (++digits > 7) return std::nullopt;
            ticks = ticks * 10 + (text[at++] - '0');
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction up to ticks: ".5" reads as 5 and six more steps make it 5000000,
        // which is half a second.
        for (; digits < 7; ++digits) ticks *= 10;
    }
    minutes offset{0};
    if (at < text.size()) {
        char zone = text[at++];
        if (zone == 'Z' || zone == 'z') {
            // UTC
        } else if (zone == '+' || zone == '-') {
            int oh = 0, om = 0;
            if (!Digits(text, at, 2, oh) || !Expect(text, at, ':') || !Digits(text, at, 2, om) ||
                oh > 14 || om > 59)
                return std::nullopt;
            offset = hours(oh) + minutes(om);
            if (zone == '-') offset = -offset;
        } else {
            return std::nullopt;
        }
    }
    // Anything left over, such as a space after the "Z", makes the whole text invalid.
    if (at != text.size()) return std::nullopt;
    const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                              day(static_cast<unsigned>(d))};
    // The date check knows month lengths and leap years, so February 30 fails here. A leap second
    // written as 60 is refused too.
    if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
    UtcTime result = time_point_cast<UtcTicks>(sys_days(date)) + hours(h) + minutes(mi) +
                     seconds(s) + UtcTicks(ticks);
    // The text gives local time, so the offset is taken away: 12:00 at "+02:00" is 10:00 UTC, and
    // 12:00 at "-02:00" is 14:00.
    return result - offset;
}

}  // namespace zoo::platform
