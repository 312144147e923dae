#pragma once

#include <memory>

#include "engine/task.h"
#include "platform/http_client.h"

namespace zoo::platform {

/// Resumes once `operation` has finished, checking once per frame and yielding to the main loop
/// in between. It moves the shared client's transfers on at each check, so nothing else has to
/// poll it.
inline engine::Task<void> AwaitHttp(std::shared_ptr<HttpOperation> operation) {
    while (true) {
        HttpClient::Shared().Poll();
        if (operation->IsDone()) co_return;
        co_await engine::NextFrame{};
    }
}

/// Sends `request` once through the shared client and ends with its finished operation.
inline engine::Task<std::shared_ptr<HttpOperation>> SendAndAwait(HttpRequest request) {
    auto operation = HttpClient::Shared().Send(request);
    auto waiting = AwaitHttp(operation);
    co_await waiting;
    co_return operation;
}

}  // namespace zoo::platform
