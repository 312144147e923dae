#pragma once

#include <fmt/format.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zoo::engine {

enum class LogLevel { Info, Warning, Error };

/// The three log levels the game uses, over spdlog. Thread-safe.
class Log {
  public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);

    template <class... Args>
    static void Info(fmt::format_string<Args...> f, Args&&... args) {
        Info(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
    }
    template <class... Args>
    static void Warning(fmt::format_string<Args...> f, Args&&... args) {
        Warning(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
    }
    template <class... Args>
    static void Error(fmt::format_string<Args...> f, Args&&... args) {
        Error(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
    }

    static void Write(LogLevel level, std::string_view text);
    /// Silences console output (captures still record). Benchmarks use it.
    static void SetConsoleEnabled(bool enabled);
    /// Lines below `lowest` are dropped, from the console and from captures alike. Info (all
    /// lines) unless an operator asks for less.
    static void SetLevel(LogLevel lowest);
    static LogLevel Level();
    /// "info", "warning" or "error", in any letter case.
    static std::optional<LogLevel> ParseLevel(std::string_view text);
};

struct LogLine {
    LogLevel level;
    std::string text;
};

/// Records every line logged while it lives (RAII), from any thread. Tests assert exact lines.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    /// A line with exactly this level and text was logged.
    bool Contains(LogLevel level, std::string_view text) const;
    /// Number of lines with exactly this level and text.
    int Count(LogLevel level, std::string_view text) const;
    /// A line of this level containing the fragment was logged.
    bool ContainsSubstring(LogLevel level, std::string_view fragment) const;
    void Clear();

    void Record(LogLevel level, std::string_view text);

  private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace zoo::engine
