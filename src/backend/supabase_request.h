#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/task.h"

#include "backend/supabase.h"
#include "backend/supabase_functions.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace zoo::backend {

// Included by the backend's own sources only, so these names are shared among them.
using platform::HttpMethod;
using platform::HttpOperation;
using platform::HttpRequest;
using platform::Json;

/// The kept root, which every request needs for its URL and keys; throws when none exists.
Supabase& RequireRoot();

/// An unsent request with a JSON body: the body (left out when empty), "Content-Type"
/// "application/json" and then the key headers of `kind`.
platform::HttpRequest JsonRequest(platform::HttpMethod method, const std::string& url,
                                  const std::string& jsonBody, RequestKind kind);

/// What a successful reply must be for an operation to read it.
enum class ReplyForm { Text, JsonOrEmpty, Object, Array };

/// Why a successful reply cannot be read as `form` (an HTML page with status 200, say), or
/// nothing when it can.
std::optional<std::string> UnreadableReply(ReplyForm form, const std::string& text);

/// Nothing when the request succeeded with a reply readable as `form`; otherwise what an error
/// line tells about it: the failure (or why the reply is unreadable), a line feed and the start
/// of the reply.
std::optional<std::string> FailureDetails(const HttpOperation& operation, ReplyForm form);

/// The response record of a finished request: `Result` the reply on success; otherwise `Error`
/// the reply text, or the transport's error where the text alone would read as a success (a
/// 2xx status whose reply was cut short, timed out or too long).
SupabaseResponse<> ResponseOf(const HttpOperation& operation);

/// Sends once, with the kept root's request limits. Every backend request goes out through here.
engine::Task<std::shared_ptr<HttpOperation>> SendOnce(HttpRequest request);

}  // namespace zoo::backend
