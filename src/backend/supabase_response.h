#pragma once

#include <cstdint>
#include <string>

namespace zoo::backend {

/// The result of an edge-function call; `SupabaseResponse<T>` carries the reply read as T,
/// `SupabaseResponse<>` the reply text.
template <class T = void>
struct SupabaseResponse {
    T Data{};
    std::string Error;
    int64_t Status = 0;

    bool Success() const { return Error.empty() && Status >= 200 && Status <= 299; }
};

template <>
struct SupabaseResponse<void> {
    std::string Result;
    std::string Error;
    int64_t Status = 0;

    bool Success() const { return Error.empty() && Status >= 200 && Status <= 299; }
};

}  // namespace zoo::backend
