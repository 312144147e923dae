#pragma once

#include <curl/curl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zoo::platform {

enum class HttpMethod { Get, Post, Put, Patch, Delete };

// Limits every request carries unless its sender sets others: a stalled or endless reply must
// never hold a caller (or a room waiting on the backend) for ever.
inline constexpr double kDefaultConnectTimeoutSeconds = 10;
inline constexpr double kDefaultTimeoutSeconds = 30;
inline constexpr size_t kDefaultMaxReplyBytes = 16 * 1024 * 1024;

const char* HttpMethodName(HttpMethod method);

/// The four ways a finished request can end, plus not finished yet.
enum class HttpOutcome {
    InProgress,
    Success,             // a reply with a status below 400
    ProtocolError,       // a reply with status 400 or above
    ConnectionError,     // no whole reply: refused, reset, TLS failure, or any time-out
    DataProcessingError  // a reply that could not be received or processed (truncated, over the
                         // size limit), or a bad request
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// An unsent request. Headers keep their order; setting one replaces any of the same name.
class HttpRequest {
  public:
    HttpRequest(HttpMethod method, std::string url);

    HttpMethod Method() const { return method_; }
    const std::string& Url() const { return url_; }

    /// Replaces a header of the same name (case-insensitive) in place, or appends it.
    void SetHeader(const std::string& name, const std::string& value);
    void RemoveHeader(const std::string& name);
    std::optional<std::string> Header(const std::string& name) const;
    const HttpHeaders& Headers() const { return headers_; }

    /// Raw bytes sent as they are (text is its UTF-8 bytes).
    void SetBody(std::string bytes) { body_ = std::move(bytes); }
    bool HasBody() const { return body_.has_value(); }
    const std::string& Body() const;

    /// Limit in seconds for reaching the server (TCP and TLS); 0 means none.
    double connectTimeoutSeconds = kDefaultConnectTimeoutSeconds;
    /// Whole-request limit in seconds; 0 means none.
    double timeoutSeconds = kDefaultTimeoutSeconds;
    /// A longer reply body fails the request (as an other failure); 0 means no limit.
    size_t maxReplyBytes = kDefaultMaxReplyBytes;

  private:
    HttpMethod method_;
    std::string url_;
    HttpHeaders headers_;
    std::optional<std::string> body_;
};

/// One request in flight or finished. Read it once `IsDone`; drop the pointer to release it.
class HttpOperation {
  public:
    bool IsDone() const { return outcome_ != HttpOutcome::InProgress; }
    HttpOutcome Outcome() const { return outcome_; }
    bool Succeeded() const { return outcome_ == HttpOutcome::Success; }
    /// Status of the reply; 0 when none arrived.
    long Status() const { return status_; }
    /// The reply body: UTF-8 text or raw bytes alike.
    const std::string& Text() const { return body_; }
    const std::string& Bytes() const { return body_; }
    /// Short description of a failure ("HTTP/1.1 404 Not Found", "Couldn't connect to server");
    /// empty on success.
    const std::string& Error() const { return error_; }

  private:
    friend class HttpClient;
    HttpOutcome outcome_ = HttpOutcome::InProgress;
    long status_ = 0;
    std::string body_;
    std::string error_;
    std::string statusLine_;
    std::string logName_;  // method and URL without its query, for log lines
    size_t maxReplyBytes_ = 0;
    bool overLimit_ = false;
    void* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

/// A failed request as a log line tells it: after an error status `ReplyForLog` (the status
/// line's text is the server's, so only the code is told); otherwise the transport's own error,
/// with the status and size of any reply that came.
std::string FailureForLog(const HttpOperation& operation);

/// HTTP over libcurl's multi interface, driven from the main thread: `Send` starts a transfer,
/// `Poll` (once per frame) moves every transfer on without blocking. Only http and https, no
/// redirects, certificates verified; header values with CR, LF or NUL are refused.
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client that the backend layer polls.
    static HttpClient& Shared();

    std::shared_ptr<HttpOperation> Send(const HttpRequest& request);
    /// Non-blocking progress of all transfers; finished ones get their outcome.
    void Poll();
    /// Blocks up to `maxMilliseconds` until a transfer has socket activity, then polls. For
    /// loops that wait on the network without spinning (tests, tools).
    void WaitForActivity(int maxMilliseconds);
    size_t InFlight() const { return inFlight_.size(); }

  private:
    static size_t WriteBody(char* data, size_t size, size_t count, void* operation);
    void Finish(void* easy, CURLcode code);

    void* multi_ = nullptr;
    std::map<void*, std::shared_ptr<HttpOperation>> inFlight_;
};

}  // namespace zoo::platform
