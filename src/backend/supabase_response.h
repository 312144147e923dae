#pragma once

#include <cstdint>
#include <string>

#include "platform/json_util.h"

namespace zoo::backend {

/// A response's `Error` as a log line may tell it: after a reply, its status and only the error
/// and message of a JSON reply (`platform::ReplyForLog`); without one, the client's own text.
inline std::string ResponseErrorForLog(int64_t status, const std::string& error) {
    if (status > 0) return platform::ReplyForLog(status, error);
    return error.empty() ? "no reply" : error;
}

/// The result of an edge-function call; `SupabaseResponse<T>` carries the reply read as T,
/// `SupabaseResponse<>` the reply text.
template <class T = void>
struct SupabaseResponse {
    T Data{};
    std::string Error;
    int64_t Status = 0;

    bool Success() const { return Error.empty() && Status >= 200 && Status <= 299; }
    std::string ErrorForLog() const { return ResponseErrorForLog(Status, Error); }
};

template <>
struct SupabaseResponse<void> {
    std::string Result;
    std::string Error;
    int64_t Status = 0;

    bool Success() const { return Error.empty() && Status >= 200 && Status <= 299; }
    std::string ErrorForLog() const { return ResponseErrorForLog(Status, Error); }
};

}  // namespace zoo::backend
