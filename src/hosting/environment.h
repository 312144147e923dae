#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace zoo::hosting {

/// The program's deployment configuration: the process environment with an optional ".env"
/// file laid over it. Keys compare exactly; values are text that callers parse themselves.
class Environment {
  public:
    /// Rebuilds the table: the process environment, then ".env" in `directory` (the working
    /// directory by default). A ".env" that exists but cannot be read throws, leaving the
    /// process environment in the table.
    static void Init(const std::filesystem::path& directory = std::filesystem::current_path());

    /// The stored value, empty ones included; `defaultValue` only when the key is absent.
    static std::optional<std::string> Get(const std::string& key,
                                          std::optional<std::string> defaultValue = std::nullopt);

    /// The group rule: the first present name decides, and an empty value counts as not set.
    static std::optional<std::string> GetFirst(std::initializer_list<const char*> names);

    /// Stores or replaces one entry of the table (not of the process environment).
    static void SetEnvironmentVariable(const std::string& name, const std::string& value);

    static std::map<std::string, std::string>& variables();
};

/// "true" or "false" in any letter case, surrounding blanks ignored; nothing otherwise.
std::optional<bool> ParseBool(const std::string& text);
/// A port number written in decimal, nothing else; nothing when it does not read as one.
std::optional<uint16_t> ParsePort(const std::string& text);

}  // namespace zoo::hosting
