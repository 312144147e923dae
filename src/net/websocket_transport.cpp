/*
 * Runs WebSocket connections as chains of Boost.Asio handlers that advance only while the owning
 * transport drives its `io_context`, so no locks are needed. One session template does queueing,
 * reading, closing and end reporting; the server and client sessions add how a connection is
 * opened and pass events to their transport's `Impl`. A frame to send is copied into the session's
 * queue and written one at a time; a received message goes from the read handler to `onData`. Each
 * pending handler holds a `shared_ptr` to its session, while sessions refer to the `Impl` weakly.
 * Every ending passes through `Finish`, which acts once.
 */
#include "net/websocket_transport.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>

#include <fmt/format.h>

#include "net/net_log.h"

namespace zoo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Converts fractional seconds to the clock's integer ticks, since Asio and Beast timers take no
// floating-point durations; 0.25 becomes 250 ms.
std::chrono::steady_clock::duration Seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(s));
}

/// A close frame holds at most 123 bytes of reason; cut at a character boundary.
websocket::close_reason ToCloseReason(const CloseStatus& status) {
    constexpr size_t kMaxReason = 123;
    std::string_view reason = status.reason;
    if (reason.size() > kMaxReason) {
        // `reason[cut]` is the first byte to be dropped. If it is a UTF-8 continuation byte
        // (10xxxxxx), the cut would split a character, so it moves back to that character's lead
        // byte: a two-byte character at 122 and 123 gives a cut of 122, leaving it out whole.
        size_t cut = kMaxReason;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
        reason = reason.substr(0, cut);
    }
    return websocket::close_reason(static_cast<websocket::close_code>(status.code),
                                   beast::string_view(reason.data(), reason.size()));
}

// The `g` format drops trailing zeros: 30.0 gives "30 s" and 1.5 gives "1.5 s".
std::string SecondsText(double seconds) {
    return fmt::format("{:g} s", seconds);
}

// Handles ASCII only, where a capital lies 32 below its small letter ('c' 99, 'C' 67); empty text
// and other first characters come back unchanged.
std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 32);
    return text;
}

/// The code of the close frame Beast sends when it fails a frame of the peer's.
int LayerCloseCode(beast::error_code ec) {
    if (ec == websocket::error::message_too_big) return 1009;
    if (ec == websocket::error::bad_frame_payload) return 1007;
    return 1002;
}

std::string RemoteAddressOf(const tcp::socket& socket) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    // A peer that has already gone leaves no remote endpoint to ask for, so the address is empty
    // rather than an exception.
    if (ec) return {};
    auto address = endpoint.address();
    // A dual-stack listener sees IPv4 peers as mapped IPv6 addresses. Unmapping them matters to
    // `AddressGroup`: the first 8 bytes of every mapped address are zero, so left mapped they
    // would all fall into one /64 group.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

/// Queue of outgoing frames of one session.
struct SendQueue {
    std::deque<std::vector<uint8_t>> frames;
    size_t bytes = 0;
    bool writing = false;
};

/// The part of a session its owner drives, whatever the stream under it.
class Session {
  public:
    virtual ~Session() = default;
    virtual void Send(std::span<const uint8_t> frame) = 0;
    /// Closing handshake once the queued frames are out.
    virtual void Close(const CloseStatus& status) = 0;
    virtual void Abort() = 0;
    virtual bool open() const = 0;
};

/// One WebSocket connection over plain tcp or tls: limits, the send queue, reading and
/// closing. Sides differ only in how they open it and whom they tell.
template <class Stream>
class WebSocketSession : public Session,
                         public std::enable_shared_from_this<WebSocketSession<Stream>> {
  public:
    void Send(std::span<const uint8_t> frame) override {
        // Frames sent before the handshake is done or after closing began are dropped silently.
        if (!open_ || closing_) return;
        if (frame.size() > limits_.maxMessageSize) {
            NetLogWarning("[Transport] Closing " + Describe() + ": an outgoing frame of " +
                          std::to_string(frame.size()) +
                          " bytes exceeds the message size limit (1009)");
            return Close({CloseCode::kMessageTooBig, "message too big"});
        }
        // The sum may reach the limit but not pass it: with the default 4 MiB, sixteen waiting
        // frames of 256 KiB fit and a seventeenth of any size above zero cuts the connection.
        if (queue_.bytes + frame.size() > limits_.maxSendQueueBytes) {
            // A peer that does not read would not read a close frame either.
            return Cut("its send queue is full (" + std::to_string(queue_.bytes) +
                       " bytes waiting; the peer does not read)");
        }
        // The span belongs to the caller and the write ends long after this call returns, so the
        // queue needs its own copy.
        queue_.frames.emplace_back(frame.begin(), frame.end());
        queue_.bytes += frame.size();
        // Beast allows one outstanding write per stream. When one is running, its handler goes on
        // to this frame by itself.
        if (!queue_.writing) DoWrite();
    }

    void Close(const CloseStatus& status) override {
        // The first close wins: a later call changes neither the status to be sent nor the running
        // timer. `Abort` sets the flag too, so nothing is sent on an aborted connection.
        if (closing_) return;
        closing_ = true;
        // Before the WebSocket handshake is done there is no way to send a close frame. Aborting
        // makes the pending opening step fail, and its handler then reaches `Finish`.
        if (!open_) return Abort();
        closeStatus_ = status;
        // A peer that stops reading must not hold the queue (and the close) open for ever.
        ArmCloseTimer(limits_.idleTimeoutSeconds,
                      "what was queued for it, and so its close frame, could not be sent within " +
                          SecondsText(limits_.idleTimeoutSeconds) + " (the peer does not read)");
        // With a write in flight, `DoWrite`'s handler calls `DoClose` once the queue has run
        // empty, so the close frame follows the queued frames.
        if (!queue_.writing) DoClose();
    }

    // Closes the socket but does not finish the session: the pending operations complete with an
    // error later, and the first of them calls `Finish`. Repeating it is harmless, because errors
    // from a socket already closed are ignored.
    void Abort() override {
        closing_ = true;
        closeTimer_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    /// Ends the connection without a close frame; the pending read ends it in a later poll
    /// (never inside a caller's send), and the log says why.
    void Cut(std::string why) {
        // The first reason is kept, as later cuts would only describe its consequences.
        if (finished_ || !cut_.empty()) return;
        cut_ = std::move(why);
        Abort();
    }

    // Turns false as soon as closing begins, while `open_` itself stays true until `Finish`, which
    // needs it to tell an ended connection from one that never opened.
    bool open() const override { return open_ && !closing_; }

    /// How it ends goes unlogged.
    void Quiet() { quiet_ = true; }

  protected:
    template <class... Args>
    explicit WebSocketSession(TransportLimits limits, Args&&... args)
        : ws_(std::forward<Args>(args)...), limits_(limits), closeTimer_(ws_.get_executor()) {}

    /// Stream options for the WebSocket handshake and the frames after it.
    void Configure() {
        // Small frames every tick: never wait for the peer's delayed ack (Nagle).
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
        websocket::stream_base::timeout timeout{};
        // Bounds the WebSocket handshake only; the idle time-out takes over once the connection is
        // open. With keep-alive pings on, a quiet peer that still answers pings is not dropped.
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = Seconds(limits_.idleTimeoutSeconds);
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        // A larger incoming message fails the read with `message_too_big`, which `LogEnd` reports
        // as 1009.
        ws_.read_message_max(limits_.maxMessageSize);
        // Marks outgoing messages as binary; a session of this class at the other end refuses text
        // frames.
        ws_.binary(true);
    }

    /// The handshake succeeded.
    void Opened() {
        // Set before `OnOpened` so that the owner may send from its connected callback. Reading
        // starts only after that callback, so no data can arrive ahead of it; it starts even if
        // the callback closed the connection, since the peer's close frame comes through the read.
        open_ = true;
        OnOpened();
        DoRead();
    }

    /// Ends the session once, reporting `ec` (the error that ended it, if any).
    void Finish(beast::error_code ec) {
        // Read, write and close operations can all fail for the same cause, and each of their
        // handlers comes here; only the first one reports.
        if (finished_) return;
        finished_ = true;
        const bool wasOpen = open_;
        // This side's close had begun before the peer's close frame came.
        const bool closedHere = closing_;
        open_ = false;
        CloseStatus peer = CloseStatus::Abnormal();
        const auto& received = ws_.reason();
        // `none` means no close status was received, and `peer` then stays abnormal.
        if (received.code != websocket::close_code::none) {
            peer = {static_cast<CloseCode>(received.code),
                    std::string(received.reason.data(), received.reason.size())};
        }
        // Must come after `closedHere` is taken, because it sets `closing_`. Closing the socket
        // also ends the operations still pending, whose handlers would otherwise keep the session
        // alive.
        Abort();
        if (wasOpen) {
            LogEnd(ec, peer, closedHere);
        } else {
            // Gives the step and the error, such as "connect: " followed by the system's message.
            // `end_` has to be filled before `OnFinished`, where the client session passes it on.
            end_ = {ConnectionEnd::Kind::kFailed, failedAt_ + ": " + ec.message()};
        }
        // Comes last because the owner drops its pointer to the session here; the handler that
        // called `Finish` still holds one until it returns.
        OnFinished(wasOpen, ec, peer);
    }

    /// Names the step an opening connection failed at, for `end()`.
    void FailingAt(std::string step) { failedAt_ = std::move(step); }

    // Hooks for the two sides. `OnOpened` runs at most once and before any `OnData`; `OnFinished`
    // runs at most once, also for a connection that never opened, which `wasOpen` tells apart.
    virtual void OnOpened() = 0;
    virtual void OnData(std::span<const uint8_t> frame) = 0;
    virtual void OnFinished(bool wasOpen, beast::error_code ec, const CloseStatus& peer) = 0;
    /// Names the connection in log lines.
    virtual std::string Describe() const = 0;

    bool closing() const { return closing_; }
    bool quiet() const { return quiet_; }
    const ConnectionEnd& end() const { return end_; }

    Stream ws_;
    TransportLimits limits_;

  private:
    void DoRead() {
        // Keeps exactly one read outstanding: the handler starts the next. The captured `self`
        // keeps the session, and with it `buffer_`, alive until the read completes.
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->Finish(ec);
            auto data = self->buffer_.cdata();
            // The message is copied out so that the buffer can be emptied before the owner's
            // callback runs.
            std::vector<uint8_t> frame(static_cast<const uint8_t*>(data.data()),
                                       static_cast<const uint8_t*>(data.data()) + data.size());
            // Beast appends to the buffer, so leftovers would join the next message: after one of
            // 10 bytes, one of 5 would be delivered as 15.
            self->buffer_.consume(self->buffer_.size());
            if (!self->closing_ && !self->ws_.got_binary()) {
                NetLogWarning("[Transport] Closing " + self->Describe() +
                              ": it sent a text frame (1003)");
                // `Close` sets `closing_`, so the check that follows already keeps this text frame
                // from the owner.
                self->Close({CloseCode::kUnsupportedData, "text frames are not accepted"});
            }
            // After our close frame only the peer's close matters; its data is dropped.
            if (!self->closing_) self->OnData(frame);
            // Keep reading while closing too: the peer's close frame arrives through it.
            if (!self->finished_) self->DoRead();
        });
    }

    // Needs a non-empty queue and no write in flight. The front frame stays in the queue until the
    // handler runs because Beast reads straight from its memory; appending to a deque does not
    // move the elements already there.
    void DoWrite() {
        queue_.writing = true;
        ws_.async_write(asio::buffer(queue_.frames.front()),
                        [self = this->shared_from_this()](beast::error_code ec, size_t) {
                            self->queue_.writing = false;
                            if (ec) return self->Finish(ec);
                            // Bytes are released only once written, so the frame in flight still
                            // counts towards the queue limit.
                            self->queue_.bytes -= self->queue_.frames.front().size();
                            self->queue_.frames.pop_front();
                            if (!self->queue_.frames.empty()) {
                                self->DoWrite();
                            } else if (self->closing_) {
                                // The queue ran empty after a close was requested, so this takes
                                // up the `DoClose` that `Close` left for later.
                                self->DoClose();
                            }
                        });
    }

    void DoClose() {
        // Everything queued has been written. Beast answers the peer's close frame through
        // the pending read, which completes with `closed`; the timer drops a silent peer.
        ArmCloseTimer(limits_.closeTimeoutSeconds, "no close frame came back within " +
                                                       SecondsText(limits_.closeTimeoutSeconds) +
                                                       " of ours");
        // The close operation and the pending read both end in `Finish`; whichever completes first
        // reports the end.
        ws_.async_close(
            ToCloseReason(closeStatus_),
            [self = this->shared_from_this()](beast::error_code ec) { self->Finish(ec); });
    }

    void ArmCloseTimer(double seconds, std::string why) {
        // Setting a new expiry cancels the earlier wait, whose handler then gets an error and does
        // nothing. The long wait for the queue is thus replaced by the short one for the peer's
        // answer: 30 s, then 1 s by default.
        closeTimer_.expires_after(Seconds(seconds));
        closeTimer_.async_wait(
            [self = this->shared_from_this(), why = std::move(why)](beast::error_code ec) {
                // No error means the time really ran out; a cancelled wait must not cut the
                // connection.
                if (!ec) self->Cut(why);
            });
    }

    /// Every end of an open connection is logged, except a close this side began (its owner
    /// said why): a warning when this side ended it for a fault, a plain line when the peer
    /// closed it or went away.
    void LogEnd(beast::error_code ec, const CloseStatus& peer, bool closedHere) {
        using Kind = ConnectionEnd::Kind;
        // The cases go from the most telling evidence to the least, and their order matters: one
        // ending can match several of them.
        std::string line;
        bool warning = true;
        // A received close status outranks everything else, even a cut made afterwards.
        if (peer.code != CloseCode::kAbnormal) {
            const std::string status = "(" + std::to_string(static_cast<int>(peer.code)) + ")" +
                                       (peer.reason.empty() ? std::string() : ": " + peer.reason);
            end_ = {closedHere ? Kind::kClosedHere : Kind::kClosedByPeer, status};
            warning = false;
            // For a close begun here `line` stays empty, and so nothing is logged below. A peer's
            // close reads like "closed by the peer (1001): server shutting down".
            if (!closedHere)
                line = "[Transport] " + Capitalized(Describe()) + " closed by the peer " + status;
        } else if (!cut_.empty()) {
            // Tested before the error code, because a cut closes the socket and the read then
            // fails with `operation_aborted`, which a later case would put down to the owner
            // letting go.
            end_ = {Kind::kEndedHere, cut_};
            line = "[Transport] Cut " + Describe() + " without a close frame: " + cut_;
        } else if (ec == beast::error::timeout) {
            // Beast's keep-alive: nothing arrived for half the idle time, a ping went out, and
            // nothing arrived for the other half either.
            end_ = {Kind::kEndedHere, "nothing arrived from it for " +
                                          SecondsText(limits_.idleTimeoutSeconds / 2) +
                                          " after a keep-alive ping (idle time-out " +
                                          SecondsText(limits_.idleTimeoutSeconds) + ")"};
            line = "[Transport] Cut " + Describe() + " without a close frame: " + end_.what;
        } else if (ec.category() == beast::error_code(websocket::error::closed).category() &&
                   ec != websocket::error::closed) {
            // The WebSocket layer failed a frame of the peer's and sent its own close frame.
            end_ = {Kind::kEndedHere,
                    "(" + std::to_string(LayerCloseCode(ec)) + "): " + ec.message()};
            line = "[Transport] Closed " + Describe() + " " + end_.what;
        } else if (ec == asio::error::operation_aborted) {
            // Only this side aborts its own operations: its owner let go of it (a client that
            // quits) before the close was done.
            end_ = {Kind::kEndedHere, "this side dropped it"};
            warning = false;
            line = "[Transport] " + Capitalized(Describe()) +
                   " ended without a close frame: " + end_.what;
        } else {
            // What remains is a loss of the connection itself, such as end of stream or a reset by
            // the peer.
            end_ = {Kind::kDropped, ec ? ec.message() : "no reason"};
            warning = false;
            line = "[Transport] " + Capitalized(Describe()) +
                   " ended without a close frame: " + end_.what;
        }
        // `quiet_` silences only the log; `end_` has been recorded by now in every case.
        if (quiet_ || line.empty()) return;
        if (warning) {
            NetLogWarning(line);
        } else {
            NetLogInfo(line);
        }
    }

    beast::flat_buffer buffer_;
    asio::steady_timer closeTimer_;
    // Kept from `Close` until `DoClose`, as the queue may take a while to drain in between.
    CloseStatus closeStatus_;
    /// Why this side cut the connection without a close frame, once it has.
    std::string cut_;
    // The default serves server sessions, which never name a step; client sessions replace it
    // through `FailingAt`.
    std::string failedAt_ = "the handshake";
    ConnectionEnd end_;
    SendQueue queue_;
    // The flags move one way, apart from `open_`, which `Opened` sets and `Finish` clears.
    // `closing_` covers both a close in progress and an abort, and `finished_` means the end has
    // been reported.
    bool open_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool quiet_ = false;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

std::string AddressGroup(const std::string& address) {
    beast::error_code ec;
    auto parsed = asio::ip::make_address(address, ec);
    // Text that is not an address forms a group of its own, just as an IPv4 address does.
    if (ec || !parsed.is_v6()) return address;
    auto bytes = parsed.to_v6().to_bytes();
    // Clears the last 8 of the 16 bytes, leaving the 64-bit network part; all hosts of one network
    // then give the same key.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

// ---------------------------------------------------------------------------------------------
// Server

class ServerSession;

// Shared ownership lets the pending accept and a running `Poll` outlive the transport's own
// pointer. `ioc` is declared first so that it is destroyed after the acceptor and the sessions
// that use it.
struct WebSocketServerTransport::Impl : std::enable_shared_from_this<Impl> {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    // A session is listed from the moment it is accepted, before its handshake, until `Closed`
    // removes it.
    std::map<int, std::shared_ptr<ServerSession>> sessions;
    // Cleared by `Stop`, after which the events of sessions still closing reach nobody.
    WebSocketServerTransport* owner = nullptr;
    uint16_t port = 0;
    bool listening = false;

    void DoAccept();
    void Opened(int id, const std::string& remoteAddress) {
        if (owner != nullptr && owner->onConnected) owner->onConnected(id, remoteAddress);
    }
    void Data(int id, std::span<const uint8_t> frame) {
        if (owner != nullptr && owner->onData) owner->onData(id, frame);
    }
    void Closed(int id, bool wasOpen, const CloseStatus& peer) {
        // Erased before the callback, so that the owner finds the connection already gone. One
        // that never opened is not reported, as `onConnected` was not raised for it either.
        sessions.erase(id);
        if (wasOpen && owner != nullptr && owner->onDisconnected) owner->onDisconnected(id, peer);
    }
};

class ServerSession final : public WebSocketSession<PlainStream> {
  public:
    ServerSession(tcp::socket socket, std::weak_ptr<WebSocketServerTransport::Impl> impl, int id,
                  TransportLimits limits)
        : WebSocketSession(limits, std::move(socket)),
          impl_(std::move(impl)),
          id_(id),
          remoteAddress_(RemoteAddressOf(beast::get_lowest_layer(ws_).socket())) {}

    void Start() {
        Configure();
        ws_.async_accept([self = Self()](beast::error_code ec) {
            if (ec) {
                if (!self->quiet())
                    NetLogInfo("[Transport] " + Capitalized(self->Describe()) +
                               " failed its WebSocket handshake: " + ec.message());
                // `open_` is still false here, so `Finish` removes the session without raising
                // `onDisconnected`.
                return self->Finish(ec);
            }
            self->Opened();
        });
    }

  private:
    std::shared_ptr<ServerSession> Self() {
        // `shared_from_this` returns the base type; the cast gives handlers access to this class's
        // private members.
        return std::static_pointer_cast<ServerSession>(shared_from_this());
    }

    void OnOpened() override {
        // The `Impl` owns the sessions, so a strong pointer back would keep both alive for ever.
        // If it is gone, the event is dropped.
        if (auto impl = impl_.lock()) impl->Opened(id_, remoteAddress_);
    }
    void OnData(std::span<const uint8_t> frame) override {
        if (auto impl = impl_.lock()) impl->Data(id_, frame);
    }
    void OnFinished(bool wasOpen, beast::error_code, const CloseStatus& peer) override {
        if (auto impl = impl_.lock()) impl->Closed(id_, wasOpen, peer);
    }
    std::string Describe() const override { return "connection " + std::to_string(id_); }

    std::weak_ptr<WebSocketServerTransport::Impl> impl_;
    int id_;
    std::string remoteAddress_;
};

void WebSocketServerTransport::Impl::DoAccept() {
    acceptor.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        // Closing the acceptor completes the pending accept with an error; returning here ends the
        // chain and lets go of the `Impl`.
        if (!self->listening) return;
        if (!ec && self->owner != nullptr) {
            int id = NextConnectionId();
            auto session =
                std::make_shared<ServerSession>(std::move(socket), self, id, self->owner->limits);
            // Listed before the handshake starts, so that `Stop` also reaches connections still
            // opening.
            self->sessions[id] = session;
            session->Start();
        }
        // Runs after a failed accept too, so one bad connection does not end listening.
        self->DoAccept();
    });
}

WebSocketServerTransport::WebSocketServerTransport(std::string bindAddress)
    : bindAddress_(std::move(bindAddress)) {}

WebSocketServerTransport::~WebSocketServerTransport() {
    Stop();
}

bool WebSocketServerTransport::Start(uint16_t port) {
    // A repeated start succeeds without looking at `port`; call `Stop` first to change it.
    if (active()) return true;
    // Built in a local and moved into `impl_` only at the end, so a failed start leaves the
    // transport inactive and ready for another try.
    auto impl = std::make_shared<Impl>();
    impl->owner = this;
    beast::error_code ec;
    auto address = asio::ip::make_address(bindAddress_, ec);
    if (ec) {
        NetLogError("[Transport] Invalid bind address " + bindAddress_);
        return false;
    }
    tcp::endpoint endpoint(address, port);
    impl->acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind its port while connections of the previous run still linger in
    // the system. Each step runs only if those before it succeeded, so `ec` keeps the first error.
    if (!ec) impl->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor.bind(endpoint, ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        NetLogError("[Transport] Could not listen on port " + std::to_string(port) + ": " +
                    ec.message());
        return false;
    }
    // Read back from the socket, because port 0 has the system choose one.
    impl->port = impl->acceptor.local_endpoint().port();
    impl->listening = true;
    impl->DoAccept();
    impl_ = std::move(impl);
    return true;
}

void WebSocketServerTransport::Stop() {
    if (!impl_) return;
    // Moving the pointer out makes the transport inactive at once, and a second `Stop` returns
    // early.
    auto impl = std::move(impl_);
    impl->listening = false;
    // From here no callback reaches the owner, which may be in its destructor; connections ended
    // by `Stop` raise no `onDisconnected`.
    impl->owner = nullptr;
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    // Every connection gets its closing handshake; each session ends by itself within its
    // close time-out, and whatever is left after it is cut.
    auto sessions = impl->sessions;
    for (auto& [id, session] : sessions) session->Close(CloseStatus::GoingAway());
    // With the default limits this is 1.1 s for all sessions together. One still draining its
    // queue may have a longer timer of its own, but is cut at this deadline all the same.
    auto deadline = std::chrono::steady_clock::now() + Seconds(limits.closeTimeoutSeconds) +
                    std::chrono::milliseconds(100);
    impl->ioc.restart();
    // Runs one handler at a time so that the loop ends as soon as the last session has removed
    // itself, not at the deadline.
    while (!impl->sessions.empty() && std::chrono::steady_clock::now() < deadline) {
        impl->ioc.run_one_until(deadline);
    }
    // A fresh copy of what is left keeps those sessions alive after the map is cleared, until
    // their handlers have run.
    sessions = impl->sessions;
    for (auto& [id, session] : sessions) {
        session->Cut("the server stopped before its closing handshake ended");
    }
    impl->sessions.clear();
    // Let the aborted operations finish so their handlers release the sessions.
    impl->ioc.restart();
    impl->ioc.poll();
}

bool WebSocketServerTransport::active() const {
    return impl_ != nullptr && impl_->listening;
}

uint16_t WebSocketServerTransport::boundPort() const {
    return impl_ ? impl_->port : 0;
}

void WebSocketServerTransport::Send(int connectionId, std::span<const uint8_t> frame) {
    if (!impl_) return;
    // Unknown ids are ignored: a connection may have ended since the caller last heard of it.
    auto it = impl_->sessions.find(connectionId);
    if (it != impl_->sessions.end()) it->second->Send(frame);
}

void WebSocketServerTransport::Disconnect(int connectionId, const CloseStatus& status) {
    if (!impl_) return;
    auto it = impl_->sessions.find(connectionId);
    if (it != impl_->sessions.end()) it->second->Close(status);
}

void WebSocketServerTransport::TurnAway(int connectionId, const CloseStatus& status) {
    if (!impl_) return;
    auto it = impl_->sessions.find(connectionId);
    if (it == impl_->sessions.end()) return;
    it->second->Quiet();
    it->second->Close(status);
}

void WebSocketServerTransport::Poll() {
    if (!impl_) return;
    // A callback may stop or destroy the transport while handlers run; this copy keeps the
    // `io_context` alive until the poll returns.
    auto keep = impl_;
    keep->ioc.poll();
    // An `io_context` that runs out of work stops, and would run nothing in later polls without a
    // restart.
    keep->ioc.restart();
}

// ---------------------------------------------------------------------------------------------
// Client

namespace {

// What a client session needs of its transport, so that both stream variants can report to the
// same receiver.
struct ClientEvents {
    virtual ~ClientEvents() = default;
    virtual void Opened() = 0;
    virtual void Data(std::span<const uint8_t> frame) = 0;
    virtual void Closed(const CloseStatus& peer, const ConnectionEnd& end) = 0;
};

template <class Stream>
class ClientSession final : public WebSocketSession<Stream> {
  public:
    template <class... Args>
    ClientSession(std::weak_ptr<ClientEvents> events, TransportLimits limits, asio::io_context& ioc,
                  Args&&... args)
        : WebSocketSession<Stream>(limits, std::forward<Args>(args)...),
          resolver_(ioc),
          events_(std::move(events)) {}

    void Start(const std::string& host, uint16_t port, const std::string& path) {
        host_ = host;
        path_ = path;
        port_ = port;
        // A numeric address needs no resolver (whose lookups run on a background thread).
        beast::error_code parseError;
        auto address = asio::ip::make_address(host, parseError);
        if (!parseError) {
            // This deadline also covers the TLS handshake that may follow, since only `Upgrade`
            // lifts it.
            beast::get_lowest_layer(this->ws_).expires_after(std::chrono::seconds(10));
            beast::get_lowest_layer(this->ws_).async_connect(
                tcp::endpoint(address, port), [self = Self()](beast::error_code ec) {
                    if (ec) return self->Fail("connect", ec);
                    self->Connected();
                });
            return;
        }
        resolver_.async_resolve(
            host, std::to_string(port),
            [self = Self()](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->Fail("resolve", ec);
                // The 10 s start after the lookup and are shared by all resolved addresses, which
                // are tried in turn.
                beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(10));
                beast::get_lowest_layer(self->ws_).async_connect(
                    results, [self](beast::error_code ec2, tcp::endpoint) {
                        if (ec2) return self->Fail("connect", ec2);
                        self->Connected();
                    });
            });
    }

    void Abort() override {
        // During a lookup no socket operation is pending, so closing the socket alone would not
        // end the attempt promptly.
        resolver_.cancel();
        WebSocketSession<Stream>::Abort();
    }

  private:
    std::shared_ptr<ClientSession> Self() {
        return std::static_pointer_cast<ClientSession>(this->shared_from_this());
    }

    void Connected() {
        // Must be `if constexpr`: a plain stream's next layer has none of the TLS calls, so this
        // branch would not compile for it.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            auto& tls = this->ws_.next_layer();
            // Names the host in the TLS handshake so that a server with several certificates can
            // pick the right one; it has to be set before the handshake starts.
            if (!SSL_set_tlsext_host_name(tls.native_handle(), host_.c_str())) {
                return Fail("sni", beast::error_code(static_cast<int>(::ERR_get_error()),
                                                     asio::error::get_ssl_category()));
            }
            tls.set_verify_mode(asio::ssl::verify_peer);
            // Checking the certificate chain does not compare names; this callback also requires
            // the certificate to match `host_`.
            tls.set_verify_callback(asio::ssl::host_name_verification(host_));
            tls.async_handshake(asio::ssl::stream_base::client,
                                [self = Self()](beast::error_code ec) {
                                    if (ec) return self->Fail("tls handshake", ec);
                                    self->Upgrade();
                                });
        } else {
            Upgrade();
        }
    }

    void Upgrade() {
        // The WebSocket stream keeps its own time-outs, set in `Configure`. The deadline left from
        // connecting would otherwise run on and end the connection.
        beast::get_lowest_layer(this->ws_).expires_never();
        this->Configure();
        this->ws_.async_handshake(host_ + ":" + std::to_string(port_), path_,
                                  [self = Self()](beast::error_code ec) {
                                      if (ec) return self->Fail("websocket handshake", ec);
                                      self->Opened();
                                  });
    }

    void Fail(const char* step, beast::error_code ec) {
        // Has to precede `Finish`, which builds the end's text from it. `closing()` is likewise
        // asked first, as `Finish` sets it; an attempt given up by this side is not logged as an
        // error.
        this->FailingAt(step);
        if (!this->closing())
            NetLogError(std::string("[Transport] Connection failed at ") + step + ": " +
                        ec.message());
        this->Finish(ec);
    }

    void OnOpened() override {
        if (auto events = events_.lock()) events->Opened();
    }
    void OnData(std::span<const uint8_t> frame) override {
        if (auto events = events_.lock()) events->Data(frame);
    }
    void OnFinished(bool, beast::error_code, const CloseStatus& peer) override {
        // Unlike the server, a failed attempt is reported too: `wasOpen` is ignored, and `end()`
        // tells the cases apart.
        if (auto events = events_.lock()) events->Closed(peer, this->end());
    }
    std::string Describe() const override { return "the client connection"; }

    tcp::resolver resolver_;
    std::weak_ptr<ClientEvents> events_;
    std::string host_;
    std::string path_;
    uint16_t port_ = 0;
};

}  // namespace

struct WebSocketClientTransport::Impl : ClientEvents, std::enable_shared_from_this<Impl> {
    asio::io_context ioc;
    asio::ssl::context tls{asio::ssl::context::tls_client};
    // Non-null from `Connect` until `Closed`, so also while connecting or closing.
    std::shared_ptr<Session> session;
    ConnectionEnd end;
    WebSocketClientTransport* owner = nullptr;

    void Opened() override {
        if (owner != nullptr && owner->onConnected) owner->onConnected();
    }
    void Data(std::span<const uint8_t> frame) override {
        if (owner != nullptr && owner->onData) owner->onData(frame);
    }
    void Closed(const CloseStatus& peer, const ConnectionEnd& ending) override {
        // Both lines come before the callback: the owner can then read `end()`, and can call
        // `Connect` again from within it, which does nothing while a session is set.
        end = ending;
        session.reset();
        if (owner != nullptr && owner->onDisconnected) owner->onDisconnected(peer);
    }
};

WebSocketClientTransport::WebSocketClientTransport() : impl_(std::make_shared<Impl>()) {
    impl_->owner = this;
}

WebSocketClientTransport::~WebSocketClientTransport() {
    // Cleared first, so that the handlers run by the last poll call nothing on a transport being
    // destroyed. The connection ends without a close frame; call `Disconnect` and keep polling for
    // a clean close.
    impl_->owner = nullptr;
    if (impl_->session) impl_->session->Abort();
    impl_->session.reset();
    impl_->ioc.poll();
}

void WebSocketClientTransport::Connect(const std::string& host, uint16_t port, bool secure) {
    // One connection at a time: a call during an attempt, or before the last close has finished,
    // is ignored.
    if (impl_->session) return;
    impl_->end = {};
    impl_->ioc.restart();
    std::weak_ptr<ClientEvents> events = std::static_pointer_cast<ClientEvents>(impl_);
    if (secure) {
        beast::error_code ec;
        impl_->tls.set_default_verify_paths(ec);
        // Adds the file's certificates to the system's default ones rather than replacing them.
        if (!caFile.empty()) impl_->tls.load_verify_file(caFile, ec);
        impl_->tls.set_verify_mode(asio::ssl::verify_peer);
        // The first `ioc` is for the resolver; the arguments after it construct the stream.
        auto session = std::make_shared<ClientSession<TlsStream>>(events, limits, impl_->ioc,
                                                                  impl_->ioc, impl_->tls);
        impl_->session = session;
        session->Start(host, port, path);
    } else {
        auto session =
            std::make_shared<ClientSession<PlainStream>>(events, limits, impl_->ioc, impl_->ioc);
        impl_->session = session;
        session->Start(host, port, path);
    }
}

void WebSocketClientTransport::Disconnect(const CloseStatus& status) {
    // While still connecting this aborts the attempt, and `onDisconnected` follows from a later
    // poll.
    if (impl_->session) impl_->session->Close(status);
}

const ConnectionEnd& WebSocketClientTransport::end() const {
    return impl_->end;
}

bool WebSocketClientTransport::connected() const {
    return impl_->session != nullptr && impl_->session->open();
}

void WebSocketClientTransport::Send(std::span<const uint8_t> frame) {
    if (impl_->session) impl_->session->Send(frame);
}

void WebSocketClientTransport::Poll() {
    auto keep = impl_;
    keep->ioc.poll();
    keep->ioc.restart();
}

}  // namespace zoo::net
