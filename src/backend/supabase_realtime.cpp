/*
 * Runs one websocket on the main thread and hands its messages to listeners by topic and event.
 * Connect opens a connection by polling it once per frame, then starts ReceiveLoop and
 * HeartbeatLoop, which share ownership of it with a waiting Send. Socket handlers only set flags
 * and move text between queues; the coroutines look at those after polling. Going out,
 * RealtimeChannel::Push builds a message and Send queues it; coming in, Collect assembles the
 * text, ReceiveLoop takes it and Route finds the channel. A resumed coroutine must check
 * `cancelled` or `_alive` before touching the client, which may be gone.
 */
#include "backend/supabase_realtime.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <deque>
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "backend/supabase.h"
#include "engine/log.h"
#include "platform/percent_encoding.h"

namespace zoo::backend {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using engine::Log;
using platform::Json;

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

/// Where a ws or wss address points.
struct SocketAddress {
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string target;
};

std::optional<SocketAddress> ParseSocketAddress(std::string_view url) {
    SocketAddress address;
    if (StartsWithNoCase(url, "wss://")) {
        address.secure = true;
        url.remove_prefix(6);
    } else if (StartsWithNoCase(url, "ws://")) {
        url.remove_prefix(5);
    } else {
        return std::nullopt;
    }
    size_t pathStart = url.find_first_of("/?");
    std::string_view authority = url.substr(0, pathStart);
    address.target = pathStart == std::string_view::npos ? "/" : std::string(url.substr(pathStart));
    if (address.target.front() == '?') address.target.insert(0, "/");
    // An address with user information is refused instead of having it taken as part of the host.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view port;
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = std::string(authority.substr(1, close - 1));
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
        }
    } else {
        size_t colon = authority.rfind(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (address.host.empty()) return std::nullopt;
    address.port = address.secure ? 443 : 80;
    // An empty port, as in "host:", keeps the scheme's default. from_chars reports 70000 as out of
    // range for uint16_t, "80x" stops before the end, and 0 is refused separately.
    if (!port.empty()) {
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), address.port);
        if (error != std::errc() || end != port.data() + port.size() || address.port == 0)
            return std::nullopt;
    }
    return address;
}

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

/// One websocket connection. Its I/O completes only inside `Poll` (on the main thread), so the
/// handlers may touch these fields without locks; they never call out of the connection.
struct SupabaseRealtime::Connection {
    virtual ~Connection() = default;

    /// Resolves, connects, shakes hands (TLS first for wss) and starts reading.
    virtual void Start(const SocketAddress& address) = 0;
    /// Closes the socket at once; pending handlers end with an error.
    virtual void Abort() = 0;

    // Runs the handlers that are ready, without blocking. An io_context that runs out of work
    // stops, and the restart lets the next poll run handlers again.
    void Poll() {
        ioc.poll();
        ioc.restart();
    }

    /// Queues one text frame; gives the number the frame is written as.
    uint64_t Enqueue(std::string text) {
        outbox.push_back(std::move(text));
        uint64_t number = ++queued;
        // Otherwise the frame waits, and the handler of the running write or of the handshake
        // starts it. Only one write may be under way on the stream.
        if (opened && !writing && !finished) WriteNext();
        return number;
    }

    void Cancel() {
        cancelled = true;
        Abort();
    }

    // Declared first so it outlives the streams of the derived class.
    asio::io_context ioc;
    asio::ssl::context tls{asio::ssl::context::tls_client};

    // `opened` or `failed` ends the wait in Connect; `finished` means an open connection was lost,
    // `cancelled` that the client gave it up.
    bool opened = false;
    bool failed = false;
    bool finished = false;
    bool cancelled = false;
    std::string error;
    /// Whole text messages, waiting for the receive loop.
    std::deque<std::string> received;
    std::deque<std::string> outbox;
    bool writing = false;
    // `queued` numbers the frames from 1 and `written` counts the completed ones. Frames go out in
    // order, so frame n is done once `written` reaches n.
    uint64_t queued = 0;
    uint64_t written = 0;

  protected:
    virtual void WriteNext() = 0;
};

namespace {

template <class Socket>
class SocketConnection final : public SupabaseRealtime::Connection {
  public:
    SocketConnection() requires std::is_same_v<Socket, PlainSocket> : resolver_(ioc), ws_(ioc) {}
    SocketConnection() requires std::is_same_v<Socket, TlsSocket> : resolver_(ioc), ws_(ioc, tls) {}

    // Each step starts the next from its handler: resolve, connect, Secure, Upgrade, Read. The
    // address is copied because those handlers use it after this call has returned.
    void Start(const SocketAddress& address) override {
        address_ = address;
        resolver_.async_resolve(
            address.host, std::to_string(address.port),
            [this](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return Fail(ec);
                // This limit covers the TCP connect and the TLS handshake together, until Upgrade
                // lifts it. The name lookup comes before it and isn't counted.
                beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
                beast::get_lowest_layer(ws_).async_connect(
                    results, [this](beast::error_code connectError, tcp::endpoint) {
                        if (connectError) return Fail(connectError);
                        Secure();
                    });
            });
    }

    // May run more than once, for example from End and then from Cancel. Errors are ignored
    // because the socket may not be open.
    void Abort() override {
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

  protected:
    void WriteNext() override {
        writing = true;
        // The buffer only points at the string, so the frame must stay at the front of `outbox`
        // until the handler runs; push_back on a deque doesn't move it.
        ws_.async_write(asio::buffer(outbox.front()), [this](beast::error_code ec, size_t) {
            writing = false;
            // The failed frame isn't counted in `written`; its Send stops waiting because End sets
            // `finished`.
            if (ec) return End();
            outbox.pop_front();
            ++written;
            if (!outbox.empty()) WriteNext();
        });
    }

  private:
    void Secure() {
        // The plain stream has no TLS layer, so this branch must not be compiled for it.
        if constexpr (std::is_same_v<Socket, TlsSocket>) {
            auto& stream = ws_.next_layer();
            // Tells the server which host is wanted so that it can choose its certificate; this
            // has to precede the handshake.
            if (!SSL_set_tlsext_host_name(stream.native_handle(), address_.host.c_str()))
                return Fail(beast::error_code(static_cast<int>(::ERR_get_error()),
                                              asio::error::get_ssl_category()));
            // The certificate must lead to a trusted root and also match the host; without the
            // callback, one issued for another host would pass.
            stream.set_verify_mode(asio::ssl::verify_peer);
            stream.set_verify_callback(asio::ssl::host_name_verification(address_.host));
            stream.async_handshake(asio::ssl::stream_base::client, [this](beast::error_code ec) {
                if (ec) return Fail(ec);
                Upgrade();
            });
        } else {
            Upgrade();
        }
    }

    void Upgrade() {
        // From here the websocket stream keeps its own time limits; the TCP timer would otherwise
        // cut off a long-lived connection. With no idle limit, a silent server isn't dropped.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = websocket::stream_base::none();
        timeout.keep_alive_pings = false;
        ws_.set_option(timeout);
        // No cap on the whole message: reading keeps at most one buffer and drops the rest.
        ws_.read_message_max(0);
        ws_.text(true);
        // ParseSocketAddress took the brackets off an IPv6 host; the handshake needs them back, as
        // in "[::1]:4000".
        std::string host = address_.host.find(':') != std::string::npos ? "[" + address_.host + "]"
                                                                        : address_.host;
        ws_.async_handshake(host + ":" + std::to_string(address_.port), address_.target,
                            [this](beast::error_code ec) {
                                if (ec) return Fail(ec);
                                opened = true;
                                Read();
                                if (!outbox.empty() && !writing) WriteNext();
                            });
    }

    // Keeps one read under way by starting the next from its handler. A large message arrives in
    // parts; an error, including a close by the server, ends the chain.
    void Read() {
        ws_.async_read_some(buffer_, SupabaseRealtime::kMaxMessageBytes,
                            [this](beast::error_code ec, size_t) {
                                if (ec) return End();
                                Collect();
                                Read();
                            });
    }

    /// Adds what was read to the message being received; a message over the limit is
    /// dropped whole once its last part has arrived.
    void Collect() {
        size_t size = buffer_.size();
        messageBytes_ += size;
        // `messageBytes_` grows until the message ends, so once over the limit, later parts are
        // dropped too. With parts of 3000 and 2000 bytes, the second makes 5000 and clears the
        // 3000 already kept. Exactly 4096 bytes still pass.
        if (messageBytes_ <= SupabaseRealtime::kMaxMessageBytes) {
            auto data = buffer_.cdata();
            message_.append(static_cast<const char*>(data.data()), data.size());
        } else {
            message_.clear();
        }
        buffer_.consume(size);
        if (!ws_.is_message_done()) return;
        if (messageBytes_ > SupabaseRealtime::kMaxMessageBytes) {
            Log::Warning("[SupabaseRealtime] Dropped a message of " +
                         std::to_string(messageBytes_) + " bytes (limit " +
                         std::to_string(SupabaseRealtime::kMaxMessageBytes) + ")");
        } else {
            received.push_back(std::move(message_));
        }
        // A moved-from string has no specified content, so it is emptied before the next message.
        message_.clear();
        messageBytes_ = 0;
    }

    // For errors before `opened`: Connect ends its wait on `failed` and logs `error`.
    void Fail(beast::error_code ec) {
        failed = true;
        error = ec.message();
        Abort();
    }

    // For errors after `opened`: ReceiveLoop and Send watch `finished`.
    void End() {
        finished = true;
        Abort();
    }

    tcp::resolver resolver_;
    Socket ws_;
    SocketAddress address_;
    beast::flat_buffer buffer_;
    std::string message_;
    size_t messageBytes_ = 0;
};

}  // namespace

Json RealtimeMessage::ToJson() const {
    return Json{{"topic", platform::TextOrNull(topic)},
                {"event", platform::TextOrNull(event)},
                {"payload", payload},
                {"ref", platform::TextOrNull(ref)}};
}

std::optional<RealtimeMessage> RealtimeMessage::FromJson(std::string_view text) {
    auto json = platform::ParseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    RealtimeMessage message;
    message.topic = platform::ReadOptionalText(*json, "topic");
    message.event = platform::ReadOptionalText(*json, "event");
    auto payload = json->find("payload");
    // A payload of any JSON type is taken as it is; without the key it stays null.
    if (payload != json->end()) message.payload = *payload;
    message.ref = platform::ReadOptionalText(*json, "ref");
    return message;
}

// A URL with another scheme keeps it, and ParseSocketAddress later accepts only ws and wss.
std::string RealtimeSocketUrl(const std::string& baseUrl, const std::string& anonKey) {
    std::string url = baseUrl;
    if (StartsWithNoCase(url, "https://")) {
        url.replace(0, 8, "wss://");
    } else if (StartsWithNoCase(url, "http://")) {
        url.replace(0, 7, "ws://");
    }
    return url + "/realtime/v1/websocket?apikey=" + platform::PercentEncode(anonKey) + "&vsn=1.0.0";
}

RealtimeChannel::RealtimeChannel(std::string topic, SupabaseRealtime& socket)
    : _topic(std::move(topic)), _socket(socket) {}

// Not a coroutine itself: the ref is taken at the moment of the call, and the complete message
// moves into Send.
engine::Task<void> RealtimeChannel::Push(std::string event, Json payload) {
    RealtimeMessage message;
    message.topic = _topic;
    message.event = std::move(event);
    message.payload = std::move(payload);
    message.ref = _socket.GetNextRef();
    return _socket.Send(std::move(message));
}

engine::Task<void> RealtimeChannel::Subscribe() {
    return Push("phx_join", Json::object());
}

engine::Task<void> RealtimeChannel::Unsubscribe() {
    return Push("phx_leave", Json::object());
}

// Wraps twice: the message's own event is "broadcast" and `eventName` goes inside its payload.
// HandleMessage looks only at the outer event.
engine::Task<void> RealtimeChannel::Broadcast(const std::string& eventName, const Json& payload) {
    return Push("broadcast", Json{{"event", eventName}, {"payload", payload}});
}

engine::Task<void> RealtimeChannel::Track(const Json& presence) {
    return Push("presence", Json{{"type", "track"}, {"payload", presence}});
}

RealtimeChannel& RealtimeChannel::On(const std::string& event, Callback callback) {
    _listeners[event].push_back(std::move(callback));
    return *this;
}

RealtimeChannel& RealtimeChannel::OnPostgresChange(const std::string&, const std::string&,
                                                   const std::string&, Callback callback) {
    return On("postgres_changes", std::move(callback));
}

void RealtimeChannel::HandleMessage(const RealtimeMessage& message) {
    if (!message.event) return;
    auto it = _listeners.find(*message.event);
    if (it == _listeners.end()) return;
    // A listener may add listeners; call the ones there were when the message came.
    auto callbacks = it->second;
    for (const auto& callback : callbacks) {
        // A listener's exception is logged here, so the remaining listeners still run and
        // ReceiveLoop goes on.
        try {
            callback(message);
        } catch (const std::exception& failure) {
            Log::Error("[SupabaseRealtime] Listener of " + _topic + " failed: " + failure.what());
        }
    }
}

SupabaseRealtime::SupabaseRealtime() = default;

// Suspended coroutines learn from two flags that the client is gone: `_alive` stops a Send waiting
// for Connect, and `cancelled`, set through Dispose, stops Connect and the loops. They hold both
// through shared pointers, so the flags outlive the client.
SupabaseRealtime::~SupabaseRealtime() {
    *_alive = false;
    Dispose();
}

std::string SupabaseRealtime::GetNextRef() {
    return std::to_string(++_refCounter);
}

// The name is also the key Route looks up, so it must equal the topic of incoming messages.
// Channels are never erased, so the reference stays valid as long as the client.
RealtimeChannel& SupabaseRealtime::Channel(const std::string& name) {
    auto& channel = _channels[name];
    if (!channel) channel = std::make_unique<RealtimeChannel>(name, *this);
    return *channel;
}

engine::Task<void> SupabaseRealtime::Connect() {
    if (_isConnected) co_return;
    if (_connecting) {
        // Waits on its own copy of the flag, since `_connecting` may be reset meanwhile. The
        // shared attempt may have failed, so Send checks `_isConnected` afterwards.
        auto attempt = _connecting;
        while (*attempt) co_await engine::NextFrame{};
        co_return;
    }
    Supabase* root = Supabase::Instance();
    if (!root) {
        Log::Error("[SupabaseRealtime] Connection error: No Supabase root exists");
        co_return;
    }
    _wsUrl = RealtimeSocketUrl(root->supabaseUrl, root->supabaseAnonKey);
    auto address = ParseSocketAddress(_wsUrl);
    if (!address) {
        Log::Error("[SupabaseRealtime] Connection error: Not a websocket address");
        co_return;
    }
    // An earlier connection that closed may still have a heartbeat coroutine; cancelling makes it
    // end.
    if (_ws) _ws->Cancel();
    std::shared_ptr<Connection> connection;
    if (address->secure) {
        auto secure = std::make_shared<SocketConnection<TlsSocket>>();
        beast::error_code ignored;
        secure->tls.set_default_verify_paths(ignored);
        connection = secure;
    } else {
        connection = std::make_shared<SocketConnection<PlainSocket>>();
    }
    // Stored before it opens, so that Dispose can cancel the attempt.
    _ws = connection;
    auto attempt = std::make_shared<bool>(true);
    _connecting = attempt;
    connection->Start(*address);
    while (!connection->opened && !connection->failed && !connection->cancelled) {
        connection->Poll();
        if (connection->opened || connection->failed) break;
        co_await engine::NextFrame{};
    }
    *attempt = false;
    // Waiting calls were released just above, before this return. `_connecting` may already belong
    // to a newer attempt.
    if (connection->cancelled) co_return;  // disposed meanwhile; `this` may be gone
    _connecting.reset();
    if (connection->failed) {
        Log::Error("[SupabaseRealtime] Connection error: " + connection->error);
        co_return;
    }
    // Set before the loops start, because ReceiveLoop may clear it and a later assignment would
    // undo that.
    _isConnected = true;
    ReceiveLoop(connection).Forget("[SupabaseRealtime] Receive loop");
    HeartbeatLoop(connection).Forget("[SupabaseRealtime] Heartbeat");
    Log::Info("[SupabaseRealtime] Connected to WebSocket");
}

engine::Task<void> SupabaseRealtime::Send(RealtimeMessage message) {
    // The copy of `_alive` can still be read if the client is destroyed during the wait.
    if (!_isConnected) {
        auto alive = _alive;
        auto connecting = Connect();
        co_await connecting;
        if (!*alive) co_return;
    }
    // Keeps the connection alive through the wait below even if Dispose lets go of it. When
    // connecting failed, the message is not sent and the caller gets no error.
    std::shared_ptr<Connection> connection = _ws;
    if (!_isConnected || !connection) co_return;
    uint64_t number = connection->Enqueue(platform::ToJsonText(message.ToJson()));
    // If `written` is 4 and two sends get numbers 5 and 6, the first completes at 5 while the
    // other keeps polling. Only the local connection is used here, so the client may go away
    // meanwhile.
    while (connection->written < number && !connection->finished && !connection->cancelled) {
        connection->Poll();
        if (connection->written >= number) break;
        co_await engine::NextFrame{};
    }
}

// Coroutines still holding the connection see `cancelled` and end by themselves. Clearing
// `_connecting` lets the next Connect start afresh instead of waiting for the dropped attempt.
void SupabaseRealtime::Dispose() {
    if (_ws) _ws->Cancel();
    _ws.reset();
    _isConnected = false;
    _connecting.reset();
}

void SupabaseRealtime::WaitForActivity(int maxMilliseconds) {
    if (!_ws) return;
    // Runs at most one handler. A message it completes stays in `received` until ReceiveLoop next
    // runs.
    _ws->ioc.run_one_for(std::chrono::milliseconds(maxMilliseconds));
    _ws->ioc.restart();
}

engine::Task<void> SupabaseRealtime::ReceiveLoop(std::shared_ptr<Connection> connection) {
    while (true) {
        connection->Poll();
        // A listener called by Route may dispose of the client, so `cancelled` is checked before
        // each message.
        while (!connection->received.empty() && !connection->cancelled) {
            std::string text = std::move(connection->received.front());
            connection->received.pop_front();
            Route(text);
        }
        if (connection->cancelled) co_return;
        // Looked at only after the queue is empty, so messages that arrived before the close are
        // still delivered.
        if (connection->finished) {
            connection->Abort();
            if (_ws == connection) _isConnected = false;
            Log::Warning("[SupabaseRealtime] WebSocket closed");
            co_return;
        }
        co_await engine::NextFrame{};
        if (connection->cancelled) co_return;
    }
}

engine::Task<void> SupabaseRealtime::HeartbeatLoop(std::shared_ptr<Connection> connection) {
    while (!connection->cancelled && !connection->finished) {
        // The wait comes first, so a new connection gets its first heartbeat after 30 seconds.
        co_await engine::Delay(kHeartbeatMilliseconds);
        if (connection->cancelled) co_return;
        RealtimeMessage heartbeat;
        heartbeat.topic = "phoenix";
        heartbeat.event = "heartbeat";
        heartbeat.payload = Json::object();
        heartbeat.ref = GetNextRef();
        // If the connection was lost during the delay, this Send opens a new one. Connect then
        // cancels the old connection, so this loop ends below and the new connection's own loop
        // takes over.
        auto sending = Send(std::move(heartbeat));
        co_await sending;
        if (connection->cancelled) co_return;
    }
}

void SupabaseRealtime::Route(const std::string& text) {
    auto message = RealtimeMessage::FromJson(text);
    if (!message) {
        Log::Warning("[SupabaseRealtime] Dropped a message that is not a JSON object");
        return;
    }
    if (!message->topic) return;
    // Uses find because operator[] would add an empty entry for an unknown topic; such messages
    // are ignored.
    auto channel = _channels.find(*message->topic);
    if (channel != _channels.end()) channel->second->HandleMessage(*message);
}

}  // namespace zoo::backend
