#pragma once

#include <string>

#include "backend/supabase.h"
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

}  // namespace zoo::backend
