#include "backend/supabase_request.h"

#include <stdexcept>

namespace zoo::backend {

Supabase& RequireRoot() {
    Supabase* root = Supabase::Instance();
    if (!root) throw std::runtime_error("No Supabase root exists");
    return *root;
}

platform::HttpRequest JsonRequest(platform::HttpMethod method, const std::string& url,
                                  const std::string& jsonBody, RequestKind kind) {
    platform::HttpRequest request(method, url);
    if (!jsonBody.empty()) request.SetBody(jsonBody);
    request.SetHeader("Content-Type", "application/json");
    RequireRoot().ApplyKeyHeaders(request, kind);
    return request;
}

}  // namespace zoo::backend
