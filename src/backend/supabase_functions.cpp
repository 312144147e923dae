#include "backend/supabase_functions.h"

#include <stdexcept>

#include "backend/supabase.h"
#include "engine/log.h"
#include "platform/percent_encoding.h"

namespace zoo::backend {

using platform::HttpMethod;
using platform::HttpRequest;

std::string SupabaseFunctions::FunctionUrl(const std::string& functionName) {
    Supabase* root = Supabase::Instance();
    if (!root) throw std::runtime_error("No Supabase root exists");
    std::string name = platform::PercentEncode(functionName);
    if (root->useLocalFunctions) return root->localFunctionsUrl + name;
    return root->supabaseUrl + "/functions/v1/" + name;
}

engine::Task<SupabaseResponse<>> SupabaseFunctions::Invoke(
    std::string functionName, std::optional<platform::Json> body,
    std::optional<platform::HttpHeaders> headers) {
    std::string text = body ? platform::ToJsonText(*body) : "{}";
    std::function<HttpRequest()> creator = [functionName, text, headers] {
        HttpRequest request(HttpMethod::Post, FunctionUrl(functionName));
        request.SetBody(text);
        request.SetHeader("Content-Type", "application/json");
        Supabase::Instance()->ApplyKeyHeaders(request, RequestKind::DatabaseOrFunction);
        if (headers)
            for (const auto& [name, value] : *headers) request.SetHeader(name, value);
        return request;
    };
    auto sending = Supabase::SendRequestWithRetry(creator);
    auto operation = co_await sending;
    SupabaseResponse<> response;
    response.Status = operation->Status();
    if (operation->Succeeded()) {
        response.Result = operation->Text();
    } else {
        engine::Log::Error("[SupabaseFunctions: " + functionName +
                           "] Error: " + operation->Error() + "\n" + operation->Text());
        response.Error = operation->Text();
    }
    co_return response;
}

}  // namespace zoo::backend
