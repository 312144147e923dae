#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backend/supabase_response.h"
#include "engine/task.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace zoo::backend {

/// Calls the backend's edge functions through the retrying sender.
class SupabaseFunctions {
  public:
    /// POST of `body` as JSON ("{}" without one); `headers` replace headers of the same name.
    engine::Task<SupabaseResponse<>> Invoke(std::string functionName,
                                            std::optional<platform::Json> body = {},
                                            std::optional<platform::HttpHeaders> headers = {});

    /// The same call with a successful, non-empty reply read as T (`T::FromJson` or the JSON
    /// itself); a reply that is not JSON sets `Error` to "Failed to parse response: ...".
    template <class T>
    engine::Task<SupabaseResponse<T>> Invoke(std::string functionName,
                                             std::optional<platform::Json> body = {},
                                             std::optional<platform::HttpHeaders> headers = {}) {
        auto calling = Invoke(std::move(functionName), std::move(body), std::move(headers));
        SupabaseResponse<> plain = co_await calling;
        SupabaseResponse<T> typed;
        typed.Status = plain.Status;
        typed.Error = plain.Error;
        if (plain.Success() && !plain.Result.empty()) {
            std::string error;
            std::optional<platform::Json> json = platform::ParseJson(plain.Result, &error);
            if (!json) {
                typed.Error = "Failed to parse response: " + error;
            } else {
                try {
                    if constexpr (std::is_same_v<T, platform::Json>) {
                        typed.Data = std::move(*json);
                    } else {
                        typed.Data = T::FromJson(*json);
                    }
                } catch (const platform::Json::exception& failure) {
                    typed.Error = std::string("Failed to parse response: ") + failure.what();
                    typed.Data = T{};
                }
            }
        }
        co_return typed;
    }

    /// The call with a body built afresh for every attempt: when the retrying sender repeats it
    /// after a lost connection, it carries what is current then, not what was at the start.
    engine::Task<SupabaseResponse<>> InvokeWithCurrentBody(
        std::string functionName, std::function<platform::Json()> bodyOfEachAttempt);

    /// The URL of a call, honouring the local-functions switch.
    static std::string FunctionUrl(const std::string& functionName);
};

}  // namespace zoo::backend
