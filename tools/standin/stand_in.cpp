/*
 * Serves HTTP on the loopback address from one background thread, so that a client can be run
 * against an in-memory backend and scripted failures. Each accepted connection becomes a Session
 * that reads a request, lets Impl::Decide record it and choose an outcome, carries that outcome
 * out in Act, and reads again while the connection is kept alive. A websocket upgrade on the
 * realtime path leaves this loop and goes to the realtime endpoint. The request log, the fault
 * rules and the model share one mutex, which the StandIn methods take on the caller's thread and
 * Decide takes on the server thread.
 */
#include "standin/stand_in.h"

#include <atomic>
#include <cctype>
#include <list>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "standin/backend_model.h"
#include "standin/realtime_session.h"

namespace zoo::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Json = nlohmann::ordered_json;

namespace {

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which a plain char can hold
    // for bytes above 127.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool PathMatches(const std::string& pattern, const std::string& path) {
    if (pattern.empty()) return true;
    if (pattern.back() == '*')
        return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == path;
}

struct FaultRule {
    Route route;
    Fault fault;
    // Matches left before the rule is erased. A negative count is not decremented, so such a rule
    // stays until ClearFaults.
    int remaining;
};

}  // namespace

// Turns "a%20b+c" into "a b c". A '%' without two hex digits after it, as in "%zz" or a final
// "%4", is kept as it stands, so malformed input does not make std::stoi throw.
std::string DecodeQueryComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Returns the first field with that name, ignoring case; later duplicates are not reported.
std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (EqualsIgnoreCase(k, name)) return v;
    return std::nullopt;
}

// With exceptions switched off, an empty or malformed body gives a discarded value instead of
// throwing, so callers have to test is_discarded() before using it.
nlohmann::ordered_json RecordedRequest::Json() const {
    return nlohmann::ordered_json::parse(body, nullptr, false);
}

Reply Reply::Json(int status, const nlohmann::ordered_json& value) {
    Reply reply;
    reply.status = status;
    reply.body = value.dump();
    return reply;
}

Reply Reply::Text(int status, std::string body, std::string contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

// The cleared content type makes Session::Act leave the Content-Type header out.
Reply Reply::Empty(int status) {
    Reply reply;
    reply.status = status;
    reply.contentType.clear();
    return reply;
}

Fault Fault::Status(int status, std::string body, std::string contentType) {
    Fault fault;
    fault.reply = Reply::Text(status, std::move(body), std::move(contentType));
    return fault;
}

Fault Fault::JsonReply(int status, const nlohmann::ordered_json& value) {
    Fault fault;
    fault.reply = Reply::Json(status, value);
    return fault;
}

Fault Fault::DropConnection() {
    Fault fault;
    fault.kind = Kind::Drop;
    return fault;
}

Fault Fault::Truncated() {
    Fault fault;
    fault.kind = Kind::Truncate;
    return fault;
}

Fault Fault::Stalled() {
    Fault fault;
    fault.kind = Kind::Stall;
    return fault;
}

Fault Fault::LostReply() {
    Fault fault;
    fault.kind = Kind::LoseReply;
    return fault;
}

Fault Fault::StalledBody() {
    Fault fault;
    fault.kind = Kind::StallBody;
    return fault;
}

// The reply made here is only a template: its status and content type survive, while EchoOf fills
// in the body and reason once a request has matched.
Fault Fault::Echo(int status, bool asJson) {
    Fault fault;
    fault.kind = Kind::Echo;
    fault.reply = asJson ? Reply::Json(status, nullptr) : Reply::Text(status, "");
    return fault;
}

namespace {
// Rebuilds the request as text from the recorded method, target, headers and body. A JSON template
// wraps that text under "request"; other content types return it raw. The reason phrase on the
// status line carries the request's Authorization value, or "Echo" when there is none.
Reply EchoOf(const RecordedRequest& request, Reply reply) {
    std::string raw = request.method + " " + request.target + "\r\n";
    for (const auto& [name, value] : request.headers) raw += name + ": " + value + "\r\n";
    raw += "\r\n" + request.body;
    if (reply.contentType == "application/json") {
        reply.body = nlohmann::ordered_json{{"error", "echo"}, {"request", raw}}.dump();
    } else {
        reply.body = raw;
    }
    reply.reason = request.Header("Authorization").value_or("Echo");
    return reply;
}
}  // namespace

// Pass keeps the model's own answer. The model handles the request before the wait starts, so its
// state has already changed while the client is still waiting.
Fault Fault::Delayed(int milliseconds) {
    Fault fault;
    fault.kind = Kind::Pass;
    fault.delayMs = milliseconds;
    return fault;
}

// Member order counts here: acceptor is built from io, and members are destroyed in reverse, so
// acceptor and the stalled sessions, whose sockets and timers belong to io, go before it.
struct StandIn::Impl {
    explicit Impl(StandInOptions opts) : options(opts), model(opts) {}

    StandInOptions options;
    mutable std::mutex mutex;
    BackendModel model;
    std::vector<RecordedRequest> requests;
    std::list<FaultRule> faults;
    // Atomic because SetRefusing writes it and the accept handler reads it without the mutex.
    std::atomic<bool> refusing{false};
    RealtimeEndpoint realtime;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::vector<std::shared_ptr<void>> stalled;  // sessions kept open on purpose
    std::thread thread;
    unsigned short port = 0;

    struct Decision {
        Fault::Kind kind = Fault::Kind::Respond;
        Reply reply;
        int delayMs = 0;
    };

    // Records the request, picks a fault and runs the model under a single lock, which gives the
    // model the exclusive access it needs. Faulted requests are recorded too. The decision is a
    // copy, so clearing or erasing rules later does not affect a request in progress.
    Decision Decide(RecordedRequest request) {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        Decision decision;
        bool matched = false;
        // Rules are tried in the order they were added and the first match wins. Empty route
        // fields match anything.
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            const Route& route = it->route;
            if (!route.method.empty() && route.method != request.method) continue;
            if (!PathMatches(route.path, request.path)) continue;
            if (!route.bodyContains.empty() &&
                request.body.find(route.bodyContains) == std::string::npos)
                continue;
            decision.kind = it->fault.kind;
            decision.reply = it->fault.reply;
            decision.delayMs = it->fault.delayMs;
            matched = true;
            // A rule added with times 2 goes from 2 to 1 on its first match and from 1 to 0 on its
            // second, when it is erased. The iterator is invalid after that, so the fault has to
            // be copied out first and the loop left at once.
            if (it->remaining > 0 && --it->remaining == 0) faults.erase(it);
            break;
        }
        if (!matched || decision.kind == Fault::Kind::Pass) {
            decision.kind = Fault::Kind::Respond;
            decision.reply = model.Handle(request);
        } else if (decision.kind == Fault::Kind::LoseReply) {
            // The model still applies the request and only its answer is thrown away, so the
            // client sees a dead connection although the change took place. With Drop, Stall,
            // Truncate and StallBody the model is not run at all.
            model.Handle(request);
        } else if (decision.kind == Fault::Kind::Echo) {
            decision.kind = Fault::Kind::Respond;
            decision.reply = EchoOf(request, std::move(decision.reply));
        }
        return decision;
    }

    void Accept();
};

namespace {

// One client connection. Each pending handler holds a shared_ptr to the session, and that is what
// keeps it alive; once no handler or stalled entry refers to it, it is destroyed and its socket
// closes. It must therefore be created with make_shared, and Impl has to outlive it.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, StandIn::Impl& impl)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), impl_(impl) {}

    void Read() {
        // A Beast parser handles a single message, so each request gets a new one. buffer_ is
        // kept, because it may already hold the first bytes of the next request.
        parser_.emplace();
        // Sets the body limit to 67,108,864 bytes; Beast's default for requests is far lower and
        // would reject larger uploads.
        parser_->body_limit(64 * 1024 * 1024);
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

  private:
    void OnRead(beast::error_code ec) {
        // This is also the normal end of a kept-alive connection, when the client closes it
        // between requests.
        if (ec) return Close();
        const auto& message = parser_->get();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // For "/items?id=eq.5&flag" the path is "/items" and the items are ("id", "eq.5") and
        // ("flag", ""). Names and values are decoded after splitting, so an encoded '&' or '='
        // stays inside its value. The path itself is left encoded.
        size_t question = request.target.find('?');
        request.path = request.target.substr(0, question);
        if (question != std::string::npos) {
            request.rawQuery = request.target.substr(question + 1);
            size_t start = 0;
            while (start <= request.rawQuery.size()) {
                size_t amp = request.rawQuery.find('&', start);
                std::string item = request.rawQuery.substr(
                    start, amp == std::string::npos ? std::string::npos : amp - start);
                if (!item.empty()) {
                    size_t eq = item.find('=');
                    request.queryItems.emplace_back(
                        DecodeQueryComponent(item.substr(0, eq)),
                        eq == std::string::npos ? std::string()
                                                : DecodeQueryComponent(item.substr(eq + 1)));
                }
                if (amp == std::string::npos) break;
                start = amp + 1;
            }
        }
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        request.body = message.body();
        // Upgrades are recorded here because they bypass Decide, so fault rules have no effect on
        // them. The inner block releases the mutex before the socket is handed over, after which
        // this session starts no further work and ends.
        if (request.path == kRealtimePath && beast::websocket::is_upgrade(message)) {
            {
                std::lock_guard lock(impl_.mutex);
                impl_.requests.push_back(std::move(request));
            }
            return AcceptRealtime(impl_.realtime, std::move(socket_), parser_->release());
        }
        keepAlive_ = message.keep_alive();
        decision_ = impl_.Decide(std::move(request));
        if (decision_.delayMs > 0) {
            timer_.expires_after(std::chrono::milliseconds(decision_.delayMs));
            timer_.async_wait([self = shared_from_this()](beast::error_code waitError) {
                if (!waitError) self->Act();
            });
        } else {
            Act();
        }
    }

    // Runs after Decide has released the mutex. The stall branches lock it again, and std::mutex
    // is not recursive, so calling this with the lock held would deadlock.
    void Act() {
        switch (decision_.kind) {
            case Fault::Kind::Drop:
            case Fault::Kind::LoseReply:
                return Close();
            case Fault::Kind::Stall: {
                std::lock_guard lock(impl_.mutex);
                // No handler is pending now, so without this reference the session would be
                // destroyed and the client would see a close instead of silence.
                impl_.stalled.push_back(shared_from_this());
                return;
            }
            case Fault::Kind::Truncate:
            case Fault::Kind::StallBody: {
                // Promises 64 body bytes but sends 11. Truncate then closes, so the client sees
                // the body end early; StallBody keeps the socket open, so the client waits for the
                // other 53. The string is shared with the handler because asio::buffer does not
                // own its bytes.
                auto raw = std::make_shared<std::string>(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    "64\r\n\r\n{\"partial\":");
                bool stall = decision_.kind == Fault::Kind::StallBody;
                asio::async_write(
                    socket_, asio::buffer(*raw),
                    [self = shared_from_this(), raw, stall](beast::error_code, size_t) {
                        if (!stall) return self->Close();
                        std::lock_guard lock(self->impl_.mutex);
                        self->impl_.stalled.push_back(self);
                    });
                return;
            }
            default:
                break;
        }
        const Reply& reply = decision_.reply;
        auto response = std::make_shared<http::response<http::string_body>>();
        response->result(static_cast<unsigned>(reply.status));
        if (!reply.reason.empty()) response->reason(reply.reason);
        response->version(11);
        if (!reply.contentType.empty()) response->set(http::field::content_type, reply.contentType);
        // set() replaces a field of the same name, so a Content-Type listed in the reply's headers
        // overrides the one above, and the last of several equal names wins.
        for (const auto& [name, value] : reply.headers) response->set(name, value);
        response->body() = reply.body;
        response->keep_alive(keepAlive_);
        // A chunked reply goes out without a Content-Length; otherwise prepare_payload works the
        // length out from the body, so the body must be set before this.
        if (reply.chunked)
            response->chunked(true);
        else
            response->prepare_payload();
        // The handler captures the response to keep it alive, since the write refers to it until
        // it completes.
        http::async_write(socket_, *response,
                          [self = shared_from_this(), response](beast::error_code ec, size_t) {
                              if (ec || !self->keepAlive_) return self->Close();
                              self->Read();
                          });
    }

    void Close() {
        // Errors are ignored because the peer may have disconnected already.
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    StandIn::Impl& impl_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    StandIn::Impl::Decision decision_;
    bool keepAlive_ = true;
};

}  // namespace

void StandIn::Impl::Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        // The system has already completed the connection at this point, so a refused client sees
        // it open and then close. Sessions that are already running carry on.
        if (refusing.load()) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Session>(std::move(socket), *this)->Read();
        }
        // Each async_accept takes one connection, so it has to be started again for the next.
        Accept();
    });
}

StandIn::StandIn(StandInOptions options) : impl_(std::make_unique<Impl>(options)) {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Port 0 lets the system choose a free port, so the real number is read back from the bound
    // socket.
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->Accept();
    // Started last: port is set by then, and the pending accept gives run() work, without which it
    // would return immediately.
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

// Stops the loop without waiting for open requests. The join comes before the clear, because
// handlers on the server thread may still be adding to stalled.
StandIn::~StandIn() {
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->stalled.clear();
}

std::string StandIn::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}
unsigned short StandIn::Port() const {
    return impl_->port;
}
const StandInOptions& StandIn::Options() const {
    return impl_->options;
}

std::vector<RecordedRequest> StandIn::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> StandIn::RequestsTo(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : impl_->requests)
        if (PathMatches(path, request.path)) out.push_back(request);
    return out;
}

size_t StandIn::RequestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

void StandIn::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

// Zero times adds nothing, a positive count expires after that many matches, and a negative one
// lasts until ClearFaults. New rules go to the back, so an earlier rule for the same route takes
// precedence.
void StandIn::AddFault(Route route, Fault fault, int times) {
    if (times == 0) return;
    std::lock_guard lock(impl_->mutex);
    impl_->faults.push_back(FaultRule{std::move(route), std::move(fault), times});
}

void StandIn::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

void StandIn::SetRefusing(bool refusing) {
    impl_->refusing = refusing;
}

IssuedSession StandIn::CreateUser(const std::string& email, const std::string& password,
                                  const nlohmann::ordered_json& metadata) {
    std::lock_guard lock(impl_->mutex);
    // The reference points into the model, so it is used only while this lock is held.
    auto& user = impl_->model.CreateUser(email, password, metadata);
    return impl_->model.Issue(user);
}

IssuedSession StandIn::IssueSession(const std::string& userId) {
    std::lock_guard lock(impl_->mutex);
    auto* user = impl_->model.FindUserById(userId);
    // An unknown id is not reported as an error: the session comes back with that id and its other
    // fields empty.
    if (!user) return IssuedSession{userId, "", "", ""};
    return impl_->model.Issue(*user);
}

// Removes the access token alone; the refresh token issued with it stays in its own map.
void StandIn::RevokeToken(const std::string& accessToken) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.accessTokens.erase(accessToken);
}

std::optional<std::string> StandIn::UserIdForToken(const std::string& accessToken) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->model.accessTokens.find(accessToken);
    if (it == impl_->model.accessTokens.end()) return std::nullopt;
    return it->second;
}

std::optional<nlohmann::ordered_json> StandIn::UserByEmail(const std::string& email) const {
    std::lock_guard lock(impl_->mutex);
    auto* user = impl_->model.FindUserByEmail(email);
    if (!user) return std::nullopt;
    auto json = impl_->model.UserJson(*user);
    json["password"] = user->password;
    return json;
}

void StandIn::SetSignUpReplyForm(SignUpReplyForm form) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.signUpForm = form;
}

std::optional<std::string> StandIn::OtpFor(const std::string& email) const {
    std::lock_guard lock(impl_->mutex);
    std::string key = email;
    // Only the lookup key is lowered, so this relies on the model storing its codes under
    // lower-case addresses.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = impl_->model.otps.find(key);
    if (it == impl_->model.otps.end()) return std::nullopt;
    return it->second;
}

nlohmann::ordered_json StandIn::Rows(const std::string& table) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->model.tables.find(table);
    return it == impl_->model.tables.end() ? Json::array() : it->second;
}

void StandIn::SetRows(const std::string& table, const nlohmann::ordered_json& rows) {
    std::lock_guard lock(impl_->mutex);
    // Replaces the whole table. Anything but an array becomes an empty one, which keeps the rule
    // that each table is an array of rows.
    impl_->model.tables[table] = rows.is_array() ? rows : Json::array();
}

void StandIn::SetRpc(const std::string& functionName, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.rpcs[functionName] = std::move(reply);
}

void StandIn::SetFunctionReply(const std::string& name, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.functionReplies[name] = std::move(reply);
}

nlohmann::ordered_json StandIn::Rooms() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.rooms;
}

void StandIn::SetRoom(const std::string& gameId, const nlohmann::ordered_json& row) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.rooms[gameId] = row;
}

void StandIn::SetJoinQueueBot(const std::string& botId) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.joinQueueBot = botId;
}

// A missing bucket and a missing object both give nullopt, while a stored empty object gives an
// empty string.
std::optional<std::string> StandIn::Object(const std::string& bucket,
                                           const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->model.buckets.find(bucket);
    if (it == impl_->model.buckets.end()) return std::nullopt;
    auto object = it->second.objects.find(path);
    if (object == it->second.objects.end()) return std::nullopt;
    return object->second.bytes;
}

void StandIn::PutObject(const std::string& bucket, const std::string& path, std::string bytes,
                        std::string contentType) {
    std::lock_guard lock(impl_->mutex);
    // Creates the bucket when it does not exist yet; an empty id marks a new one, which starts out
    // non-public. Writing to an existing path replaces the object and blanks its timestamps.
    auto& target = impl_->model.buckets[bucket];
    if (target.id.empty()) target.id = bucket;
    target.objects[path] =
        BackendModel::StoredObject{std::move(bytes), std::move(contentType), "", ""};
}

bool StandIn::HasBucket(const std::string& bucket) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model.buckets.count(bucket) > 0;
}

void StandIn::SetVersionData(const nlohmann::ordered_json& versionConfig) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.SetVersionData(versionConfig);
}

// Handed out without the mutex, since the endpoint does its own locking. The reference is valid
// only as long as this StandIn.
RealtimeEndpoint& StandIn::Realtime() {
    return impl_->realtime;
}

void StandIn::SetGeneratedNames(std::vector<std::string> names) {
    std::lock_guard lock(impl_->mutex);
    impl_->model.generatedNames = std::move(names);
}

}  // namespace zoo::standin
