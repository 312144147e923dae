/*
 * Drops messages below a process-wide lowest level, hands the rest to each live capture, then
 * prints them to stderr unless the console is off. Captures join a shared list when constructed
 * and leave it when destroyed. One mutex guards that list and each capture has another for its own
 * lines; delivery takes the list's mutex first, then the capture's.
 */
#include "engine/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cctype>

#include "engine/event.h"

namespace zoo::engine {

namespace {

// Built on first call, so logging during another file's static initialisation still finds a
// constructed mutex.
std::mutex& CapturesMutex() {
    static std::mutex m;
    return m;
}
std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> c;
    return c;
}
std::atomic<bool> consoleEnabled{true};
std::atomic<LogLevel> lowestLevel{LogLevel::Info};

spdlog::logger& Logger() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        // The _mt sink does its own locking, which matters because Write logs after releasing the
        // captures mutex.
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto l = std::make_shared<spdlog::logger>("zoovanta", sink);
        l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return *logger;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    // Applies to captures too: with the lowest level at Warning, an Info line is neither recorded
    // nor printed.
    if (level < lowestLevel.load(std::memory_order_relaxed)) return;
    {
        // Held during delivery so no capture can finish its destructor midway. Record must not
        // log: this mutex is not recursive.
        std::lock_guard lock(CapturesMutex());
        for (auto* c : Captures()) c->Record(level, text);
    }
    if (!consoleEnabled.load(std::memory_order_relaxed)) return;
    auto lvl = level == LogLevel::Info      ? spdlog::level::info
               : level == LogLevel::Warning ? spdlog::level::warn
                                            : spdlog::level::err;
    // Passed as an argument, not as the format, so braces in the text print literally.
    Logger().log(lvl, "{}", text);
}

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}
void Log::SetConsoleEnabled(bool enabled) {
    consoleEnabled.store(enabled);
}

void Log::SetLevel(LogLevel lowest) {
    lowestLevel.store(lowest);
}

LogLevel Log::Level() {
    return lowestLevel.load();
}

std::optional<LogLevel> Log::ParseLevel(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter keeps negative char values out of std::tolower, where they are
    // undefined. "WARNING" parses; "warn" gives nullopt.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "info") return LogLevel::Info;
    if (lower == "warning") return LogLevel::Warning;
    if (lower == "error") return LogLevel::Error;
    return std::nullopt;
}

LogCapture::LogCapture() {
    std::lock_guard lock(CapturesMutex());
    Captures().push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(CapturesMutex());
    auto& c = Captures();
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void LogCapture::Record(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text)});
}

// Returns a copy, so the caller can iterate while other threads keep logging.
std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    return Count(level, text) > 0;
}

int LogCapture::Count(LogLevel level, std::string_view text) const {
    std::lock_guard lock(mutex_);
    // Whole-text match, case-sensitive: "load" does not count a line "load failed".
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text == text;
    }));
}

bool LogCapture::ContainsSubstring(LogLevel level, std::string_view fragment) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

namespace detail {
// Called from the catch blocks of Event::Invoke; what must be a null-terminated string.
void LogHandlerException(const char* what) {
    Log::Error(what);
}
}  // namespace detail

}  // namespace zoo::engine
