#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zoo::platform {

/// Ticks of 100 ns: the resolution of the round-trip text's seven fractional digits.
using UtcTicks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
using UtcTime = std::chrono::time_point<std::chrono::system_clock, UtcTicks>;

UtcTime UtcNow();

/// The round-trip date-time text of a UTC instant: "2026-03-04T05:06:07.1234567Z" (seven
/// fractional digits, "Z").
std::string FormatRoundTripUtc(UtcTime time);

/// Reads an ISO 8601 date-time: "YYYY-MM-DDTHH:MM:SS", optional fraction of 1 to 7 digits, then
/// "Z", an offset "+HH:MM" / "-HH:MM", or nothing (read as UTC). A space may stand for the "T".
/// Nothing when the text is anything else or names no real date or time.
std::optional<UtcTime> ParseRoundTripUtc(std::string_view text);

}  // namespace zoo::platform
