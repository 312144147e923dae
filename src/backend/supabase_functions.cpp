#include "backend/supabase_functions.h"

#include "backend/supabase_request.h"
#include "engine/log.h"
#include "platform/percent_encoding.h"

namespace zoo::backend {

std::string SupabaseFunctions::FunctionUrl(const std::string& functionName) {
    Supabase& root = RequireRoot();
    std::string name = platform::PercentEncode(functionName);
    if (root.useLocalFunctions) return root.localFunctionsUrl + name;
    return root.supabaseUrl + "/functions/v1/" + name;
}

namespace {

engine::Task<SupabaseResponse<>> Call(std::string functionName,
                                      std::function<std::string()> textOfEachAttempt,
                                      std::optional<platform::HttpHeaders> headers) {
    std::function<HttpRequest()> creator = [functionName, textOfEachAttempt, headers] {
        HttpRequest request =
            JsonRequest(HttpMethod::Post, SupabaseFunctions::FunctionUrl(functionName),
                        textOfEachAttempt(), RequestKind::DatabaseOrFunction);
        if (headers)
            for (const auto& [name, value] : *headers) request.SetHeader(name, value);
        return request;
    };
    auto sending = Supabase::SendRequestWithRetry(creator);
    auto operation = co_await sending;
    SupabaseResponse<> response = ResponseOf(*operation);
    if (!operation->Succeeded())
        engine::Log::Error("[SupabaseFunctions: " + functionName +
                           "] Error: " + platform::FailureForLog(*operation));
    co_return response;
}

}  // namespace

engine::Task<SupabaseResponse<>> SupabaseFunctions::Invoke(
    std::string functionName, std::optional<platform::Json> body,
    std::optional<platform::HttpHeaders> headers) {
    std::string text = body ? platform::ToJsonText(*body) : "{}";
    return Call(
        std::move(functionName), [text] { return text; }, std::move(headers));
}

engine::Task<SupabaseResponse<>> SupabaseFunctions::InvokeWithCurrentBody(
    std::string functionName, std::function<platform::Json()> bodyOfEachAttempt) {
    return Call(
        std::move(functionName),
        [bodyOfEachAttempt] { return platform::ToJsonText(bodyOfEachAttempt()); }, std::nullopt);
}

}  // namespace zoo::backend
