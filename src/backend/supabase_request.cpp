#include "backend/supabase_request.h"

#include <stdexcept>

#include "platform/http_await.h"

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

std::optional<std::string> UnreadableReply(ReplyForm form, const std::string& text) {
    // Empty text passes for Text and JsonOrEmpty only; for the other forms it goes to the parser.
    // Non-empty text under JsonOrEmpty must parse but may be JSON of any type.
    if (form == ReplyForm::Text || (form == ReplyForm::JsonOrEmpty && text.empty()))
        return std::nullopt;
    std::string error;
    auto json = platform::ParseJson(text, &error);
    if (!json) return "the reply is not JSON (" + error + ")";
    if (form == ReplyForm::Object && !json->is_object()) return "the reply is not a JSON object";
    if (form == ReplyForm::Array && !json->is_array()) return "the reply is not a JSON array";
    return std::nullopt;
}

std::optional<std::string> FailureDetails(const HttpOperation& operation, ReplyForm form) {
    const std::string& text = operation.Text();
    if (!operation.Succeeded()) return platform::FailureForLog(operation);
    if (auto why = UnreadableReply(form, text))
        return "Unreadable reply: " + *why + " (" +
               platform::ReplyForLog(operation.Status(), text) + ")";
    return std::nullopt;
}

SupabaseResponse<> ResponseOf(const HttpOperation& operation) {
    SupabaseResponse<> response;
    response.Status = operation.Status();
    if (operation.Succeeded()) {
        response.Result = operation.Text();
    } else {
        response.Error = operation.Text();
        // With status 200 and an empty reply, Success() would hold although the operation failed,
        // so Error must be filled.
        if (response.Success()) response.Error = operation.Error();
    }
    return response;
}

engine::Task<std::shared_ptr<HttpOperation>> SendOnce(HttpRequest request) {
    // Without a root the request still goes out, only without its limits, whereas RequireRoot
    // throws in that case.
    if (Supabase* root = Supabase::Instance()) root->ApplyRequestLimits(request);
    return platform::SendAndAwait(std::move(request));
}

}  // namespace zoo::backend
