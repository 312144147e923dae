#include "backend/write_retry.h"

#include "engine/log.h"
#include "platform/http_client.h"

namespace zoo::backend {

WriteAttempt WriteAttempt::Done(std::string note) {
    return {true, std::move(note)};
}

WriteAttempt WriteAttempt::Failed(std::string reason) {
    return {false, std::move(reason)};
}

WriteAttempt WriteAttempt::Of(const SupabaseResponse<>& response) {
    if (response.Success()) return Done();
    return Failed(response.ErrorForLog());
}

engine::Task<WriteAttempt> RetryWrite(std::string what,
                                      std::function<engine::Task<WriteAttempt>(int)> attempt) {
    int64_t pauseMs = kFirstRetryPauseMs;
    for (int n = 1;; ++n) {
        auto trying = attempt(n);
        // An exception from an attempt is not caught, so it ends the retries and does not count as
        // a failed attempt.
        WriteAttempt result = co_await trying;
        if (result.done) co_return result;
        std::string line = what + ": attempt " + std::to_string(n) + " of " +
                           std::to_string(kWriteAttempts) + " failed: " + result.reason;
        // Checked before the pause, so the fifth failure returns at once and does not wait another
        // 128 s.
        if (n >= kWriteAttempts) {
            engine::Log::Warning(line);
            result.reason =
                "gave up after " + std::to_string(n) + " attempts, the last: " + result.reason;
            co_return result;
        }
        engine::Log::Warning(line + "; next attempt in " + std::to_string(pauseMs / 1000) + " s");
        co_await engine::Delay(pauseMs);
        pauseMs *= 2;
    }
}

}  // namespace zoo::backend
