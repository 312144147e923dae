/*
 * Sends HTTP requests through one curl multi handle without threads of its own, so transfers move
 * on only while the owner calls `Poll` or `WaitForActivity`. `Send` checks the request, sets up a
 * curl easy handle and files the operation in `inFlight_`, which keeps it alive while curl writes
 * into it through raw pointers. When curl reports a transfer done, `Finish` turns the curl code
 * and HTTP status into an outcome and frees the handle. A refused request comes back with its
 * outcome already set and never enters `inFlight_`. Nothing here takes a lock around that map, so
 * calls on one client must not overlap.
 */
#include "platform/http_client.h"

#include <cctype>
#include <mutex>

#include "engine/log.h"
#include "platform/json_util.h"

namespace zoo::platform {

namespace {

// The casts to unsigned char matter: `std::tolower` is undefined for the negative values a plain
// char can hold.
bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Accepts bytes 33 to 126 except the colon, which would end the name early; spaces, control
// characters and non-ASCII bytes are refused.
bool ValidHeaderName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte >= 127 || c == ':') return false;
    }
    return true;
}

// CR, LF and NUL would let an outside value start a header of its own.
bool ValidHeaderValue(const std::string& value) {
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the
    // string would stop before it.
    return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool HasHttpScheme(const std::string& url) {
    auto startsWith = [&](const char* prefix) {
        std::string p(prefix);
        // Strictly longer, so a bare scheme with nothing after it is refused.
        return url.size() > p.size() && EqualsIgnoreCase(url.substr(0, p.size()), p);
    };
    return startsWith("http://") || startsWith("https://");
}

// Curl calls this for each header line. Each new status line overwrites the last, so after an
// interim 100 reply the final one remains for `Finish` to use as error text.
size_t WriteHeader(char* data, size_t size, size_t count, void* user) {
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        *static_cast<std::string*>(user) = line;
    }
    // Any other count would make curl abort the transfer.
    return size * count;
}

long Milliseconds(double seconds) {
    return static_cast<long>(seconds * 1000);
}

}  // namespace

// A protocol error is described by its status and reply text. Otherwise a transfer without a
// status gives just its error, and one that broke off after the status line reads like "Timeout
// was reached (status 200, 512 bytes received)".
std::string FailureForLog(const HttpOperation& operation) {
    if (operation.Outcome() == HttpOutcome::ProtocolError)
        return ReplyForLog(operation.Status(), operation.Text());
    if (operation.Status() <= 0) return operation.Error();
    std::string line = operation.Error() + " (status " + std::to_string(operation.Status());
    if (!operation.Text().empty())
        line += ", " + std::to_string(operation.Text().size()) + " bytes received";
    return line + ")";
}

size_t HttpClient::WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* operation = static_cast<HttpOperation*>(user);
    size_t bytes = size * count;
    // Zero means no limit. The check comes before the append, so the body never exceeds the limit:
    // with a limit of 100 and 90 bytes held, 10 more fit and 11 stop the transfer.
    size_t limit = operation->maxReplyBytes_;
    if (limit > 0 && operation->body_.size() + bytes > limit) {
        operation->overLimit_ = true;
        return 0;  // any other count makes curl stop the transfer
    }
    operation->body_.append(data, bytes);
    return bytes;
}

const char* HttpMethodName(HttpMethod method) {
    switch (method) {
        case HttpMethod::Get:
            return "GET";
        case HttpMethod::Post:
            return "POST";
        case HttpMethod::Put:
            return "PUT";
        case HttpMethod::Patch:
            return "PATCH";
        case HttpMethod::Delete:
            return "DELETE";
    }
    return "GET";
}

HttpRequest::HttpRequest(HttpMethod method, std::string url)
    : method_(method), url_(std::move(url)) {}

void HttpRequest::SetHeader(const std::string& name, const std::string& value) {
    for (auto& header : headers_) {
        if (EqualsIgnoreCase(header.first, name)) {
            // Replaces the entry where it stands, taking over the new spelling of the name, so a
            // name is not sent twice.
            header = {name, value};
            return;
        }
    }
    headers_.emplace_back(name, value);
}

void HttpRequest::RemoveHeader(const std::string& name) {
    std::erase_if(headers_,
                  [&](const auto& header) { return EqualsIgnoreCase(header.first, name); });
}

std::optional<std::string> HttpRequest::Header(const std::string& name) const {
    for (const auto& header : headers_)
        if (EqualsIgnoreCase(header.first, name)) return header.second;
    return std::nullopt;
}

const std::string& HttpRequest::Body() const {
    // Static, so the returned reference stays valid when the request has no body.
    static const std::string empty;
    return body_ ? *body_ : empty;
}

HttpClient::HttpClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Operations still listed here are unfinished, and callers may hold them longer than the
    // client lives, so each gets a final outcome and loses its curl pointers. Easy handles have to
    // leave the multi handle before either is cleaned up.
    for (auto& [easy, operation] : inFlight_) {
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(easy));
        curl_easy_cleanup(static_cast<CURL*>(easy));
        curl_slist_free_all(operation->headerList_);
        operation->headerList_ = nullptr;
        operation->easy_ = nullptr;
        operation->outcome_ = HttpOutcome::ConnectionError;
        operation->error_ = "Request aborted";
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpClient& HttpClient::Shared() {
    static HttpClient client;
    return client;
}

std::shared_ptr<HttpOperation> HttpClient::Send(const HttpRequest& request) {
    auto operation = std::make_shared<HttpOperation>();
    auto refuse = [&](const char* why) {
        operation->outcome_ = HttpOutcome::DataProcessingError;
        operation->error_ = why;
        return operation;
    };
    if (!HasHttpScheme(request.Url())) return refuse("Unsupported or malformed URL");
    for (const auto& [name, value] : request.Headers()) {
        if (!ValidHeaderName(name)) return refuse("Invalid header name");
        if (!ValidHeaderValue(value)) return refuse("Invalid header value");
    }

    CURL* easy = curl_easy_init();
    if (!easy) return refuse("Could not create a request");
    curl_easy_setopt(easy, CURLOPT_URL, request.Url().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: a 302 reaches the caller as a success, since `Finish` treats
    // only 400 and above as errors.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // This buffer and the pointers below lie inside the operation, so it must outlive the easy
    // handle.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, operation->errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, operation.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &operation->statusLine_);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, operation.get());
    if (request.connectTimeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         Milliseconds(request.connectTimeoutSeconds));
    if (request.timeoutSeconds > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(request.timeoutSeconds));
    operation->maxReplyBytes_ = request.maxReplyBytes;
    // Refuses a reply at once when its announced length is too long; the write callback
    // catches the rest.
    if (request.maxReplyBytes > 0)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.maxReplyBytes));
    // The query is left out of the log name: "/items?page=2" becomes "/items". Without a '?',
    // `find` gives npos and the whole URL is kept.
    operation->logName_ = std::string(HttpMethodName(request.Method())) + " " +
                          request.Url().substr(0, request.Url().find('?'));

    HttpMethod method = request.Method();
    // POST, PUT and PATCH go out with a body even when it is empty; GET and DELETE only when the
    // request has one.
    bool sendsBody = request.HasBody() || method == HttpMethod::Post || method == HttpMethod::Put ||
                     method == HttpMethod::Patch;
    if (sendsBody) {
        // The size must be set before the copy below; otherwise curl measures the body as a C
        // string and cuts it at the first NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.Body().size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.Body().c_str());
        // Setting post fields turns the request into a POST, so the real method name has to be put
        // back.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, HttpMethodName(method));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        if (method != HttpMethod::Get)
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, HttpMethodName(method));
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.Headers()) {
        // "Name;" is curl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // Keep curl from adding headers of its own that the caller did not ask for.
    if (sendsBody && !request.Header("Content-Type"))
        list = curl_slist_append(list, "Content-Type:");
    // Stops curl from announcing a larger body with "Expect: 100-continue" and waiting for the
    // answer.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    // Curl does not copy the list, so it is kept until the easy handle is gone.
    operation->headerList_ = list;
    operation->easy_ = easy;

    // COPYPOSTFIELDS copied the body, so the request may go away now.
    curl_multi_add_handle(static_cast<CURLM*>(multi_), easy);
    inFlight_[easy] = operation;
    return operation;
}

void HttpClient::Finish(void* easyHandle, CURLcode code) {
    auto it = inFlight_.find(easyHandle);
    if (it == inFlight_.end()) return;
    // Holds a reference across the erase; the map's may be the last one, and the easy handle still
    // points into the operation.
    std::shared_ptr<HttpOperation> operation = it->second;
    inFlight_.erase(it);
    CURL* easy = static_cast<CURL*>(easyHandle);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    operation->status_ = status;
    // The limit shows up in two ways: curl's own code when the announced length is too long, or
    // the flag from `WriteBody`, where curl reports just a write error. Tested first so that the
    // flag wins over the general branches.
    if (operation->overLimit_ || code == CURLE_FILESIZE_EXCEEDED) {
        operation->outcome_ = HttpOutcome::DataProcessingError;
        operation->error_ =
            "Reply body larger than " + std::to_string(operation->maxReplyBytes_) + " bytes";
        operation->body_.clear();
        operation->body_.shrink_to_fit();
        engine::Log::Error("[HttpClient] " + operation->logName_ + ": " + operation->error_ +
                           "; the request failed");
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // Also after the status line: whoever retries lost connections retries this too.
        operation->outcome_ = HttpOutcome::ConnectionError;
        operation->error_ = curl_easy_strerror(code);
    } else if (code == CURLE_OK) {
        if (status >= 400) {
            operation->outcome_ = HttpOutcome::ProtocolError;
            operation->error_ = operation->statusLine_.empty() ? "HTTP " + std::to_string(status)
                                                               : operation->statusLine_;
        } else {
            operation->outcome_ = HttpOutcome::Success;
        }
    } else {
        // Status 0 means no reply began, as with a refused connection. A connection lost in the
        // middle of a 200 body counts as a data processing error instead.
        bool noReply =
            status == 0 && code != CURLE_URL_MALFORMAT && code != CURLE_UNSUPPORTED_PROTOCOL;
        operation->outcome_ =
            noReply ? HttpOutcome::ConnectionError : HttpOutcome::DataProcessingError;
        operation->error_ = curl_easy_strerror(code);
    }
    // Same order as in the destructor: detach, clean up, then free the header list the handle was
    // using.
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(operation->headerList_);
    operation->headerList_ = nullptr;
    operation->easy_ = nullptr;
}

void HttpClient::Poll() {
    if (inFlight_.empty()) return;
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
        // `Finish` gets the handle and result by value, because the message is no longer valid
        // once the handle is removed.
        if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
    }
}

// Blocks until a transfer has something to do or the time is up, then polls once. With nothing in
// flight it returns at once instead of sleeping.
void HttpClient::WaitForActivity(int maxMilliseconds) {
    if (inFlight_.empty()) return;
    curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, maxMilliseconds, nullptr);
    Poll();
}

}  // namespace zoo::platform
