#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backend/supabase_functions.h"
#include "engine/task.h"

namespace zoo::backend {

/// How one attempt of a retried write ended.
struct WriteAttempt {
    bool done = false;
    /// Why it failed, for the log; for a write that counts as done, what made it so.
    std::string reason;

    static WriteAttempt Done(std::string note = "");
    static WriteAttempt Failed(std::string reason);
    /// Done on success; otherwise failed, with the status and the start of the reply.
    static WriteAttempt Of(const SupabaseResponse<>& response);
};

/// The backoff of writes that must not be lost: 5 attempts, 8, 16, 32 and 64 s of the engine
/// clock apart (about 2 minutes in all).
inline constexpr int kWriteAttempts = 5;
inline constexpr int64_t kFirstRetryPauseMs = 8000;

/// Makes attempt 1, 2, ... of a write until one is done or the attempts run out. Each failed
/// attempt logs a warning: `what` + ": attempt N of 5 failed: " + the reason, and while attempts
/// are left "; next attempt in S s". Ends with the last attempt's result, whose reason after a
/// failure reads "gave up after 5 attempts, the last: ..."; the caller then logs one error line
/// holding all an operator needs to replay the write. An attempt must not hold on to anything
/// that may be gone when it runs (a room unloads meanwhile): capture values or weak references.
engine::Task<WriteAttempt> RetryWrite(std::string what,
                                      std::function<engine::Task<WriteAttempt>(int)> attempt);

}  // namespace zoo::backend
