#pragma once

#include <nlohmann/json.hpp>

#include <any>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace zoo::engine {

namespace detail {
void RegisterResource(std::type_index type, std::string name, std::shared_ptr<void> asset);
std::shared_ptr<void> LoadResource(std::type_index type, std::string_view name);
std::vector<std::shared_ptr<void>> LoadAllResources(std::type_index type);
}  // namespace detail

/// Assets by type and name, held by the current Engine; and JSON files under the assets root.
class Resources {
  public:
    template <class T>
    static void Register(std::string name, std::shared_ptr<T> asset) {
        detail::RegisterResource(typeid(T), std::move(name), std::static_pointer_cast<void>(asset));
    }
    /// nullptr when none of that type has that name.
    template <class T>
    static std::shared_ptr<T> Load(std::string_view name) {
        return std::static_pointer_cast<T>(detail::LoadResource(typeid(T), name));
    }
    /// Every asset of the type, in registration order.
    template <class T>
    static std::vector<std::shared_ptr<T>> LoadAll() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& a : detail::LoadAllResources(typeid(T)))
            out.push_back(std::static_pointer_cast<T>(a));
        return out;
    }

    /// The environment variable ZOOVANTA_ASSETS when set and non-empty, else the build's
    /// assets folder.
    static std::filesystem::path AssetsRoot();
    /// Reads and parses a JSON file relative to the assets root. Missing or malformed: error
    /// log and empty.
    static std::optional<nlohmann::json> LoadJson(std::string_view relativePath);
    /// Reads a text file relative to the assets root. Missing: error log and empty.
    static std::optional<std::string> LoadText(std::string_view relativePath);
};

}  // namespace zoo::engine
