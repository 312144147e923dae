// Load generator: N headless protocol clients against a real dedicated server and the backend
// stand-in. Each signs in as a guest, calls "join-queue", connects to the server it names,
// authenticates, merges and deploys through the player commands until the match result, and
// queues again. Prints a progress line per second, each finished match, and a summary.
//
//   zoovanta-loadgen --backend URL --anon-key KEY [--clients N] [--matches M] [--seconds S]
//                    [--matches-per-client K] [--server-pid PID] [--breakdown 1] [--ends 1]
//
// Ends after M finished matches (exit 0), once every client has finished K matches and stopped
// queueing (exit 0), or after S seconds (exit 1 if M or K was set and not reached), or on
// SIGINT/SIGTERM; connections still open then are closed with a close frame first. With
// --breakdown the summary also says what the received bytes were: per message, per call and,
// for field updates, per kind of object and behaviours updated. The summary counts how every
// connection ended ("[loadgen] end" lines); --ends 1 also prints a line as each one ends.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/guid.h"
#include "engine/log.h"
#include "hosting/protocol_client.h"
#include "match/animal_database.h"
#include "match/game_scene.h"
#include "net/internal_messages.h"
#include "net/network_behaviour.h"
#include "platform/http_client.h"
#include "platform/json_util.h"

namespace {

using namespace zoo;
using Clock = std::chrono::steady_clock;

// A signal handler may portably write this type. The main loop reads the flag once per pass, so a
// signal ends the run in order and the summary still prints.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Seconds on the steady clock. The zero point is arbitrary, so only differences mean anything, and
// changes of the system time do not disturb them.
double Now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct Options {
    std::string backend;
    std::string anonKey;
    int clients = 4;
    int matches = 0;
    int matchesPerClient = 0;
    double seconds = 0;
    int serverPid = 0;
    bool breakdown = false;
    bool ends = false;
};

/// What the transport reported of one connection, kept past the client that owned it.
struct Link {
    bool opened = false;
    bool closed = false;
    net::ConnectionEnd end;
};

/// How a connection ended, as the transport saw it; `goodbye` is the reason of the server's
/// zoo.Goodbye, after which the client closes by itself.
std::string DescribeEnd(const Link& link, const std::string& goodbye) {
    using Kind = net::ConnectionEnd::Kind;
    const net::ConnectionEnd& end = link.end;
    if (!goodbye.empty()) return "closed by the server's zoo.Goodbye (" + goodbye + ") " + end.what;
    switch (end.kind) {
        case Kind::kClosedHere:
            return "closed, the server answered " + end.what;
        case Kind::kClosedByPeer:
            return "closed by the server " + end.what;
        case Kind::kEndedHere:
            return "cut by this client: " + end.what;
        case Kind::kDropped:
            return "cut without a close frame: " + end.what;
        case Kind::kFailed:
            return "failed at " + end.what;
        case Kind::kNone:
            break;
    }
    return link.closed ? "ended" : "no end within the close wait; dropped";
}

/// Received bytes and items of one kind.
struct Share {
    uint64_t bytes = 0;
    uint64_t count = 0;
};
using Breakdown = std::map<std::string, Share>;

/// Names what a received frame holds: the message, the call, the kind of object a field update
/// is for (by its net id) and which of its behaviours it updates.
void Classify(std::span<const uint8_t> frame, const std::function<std::string(uint32_t)>& kindOf,
              Breakdown& into) {
    static const std::map<uint64_t, std::string> names = {
        {net::MessageId<net::SpawnMessage>(), "zoo.Spawn"},
        {net::MessageId<net::DespawnMessage>(), "zoo.Despawn"},
        {net::MessageId<net::PingMessage>(), "zoo.Ping"},
        {net::MessageId<net::PongMessage>(), "zoo.Pong"},
        {net::MessageId<net::GoodbyeMessage>(), "zoo.Goodbye"}};
    net::NetworkReader reader(frame);
    while (reader.remaining() > 0) {
        const size_t start = reader.position();
        uint64_t id;
        std::span<const uint8_t> payload;
        if (!reader.ReadVarUInt(id) || !reader.ReadBlock(payload)) return;
        const uint64_t size = reader.position() - start;
        net::CallMessage call;
        net::DeltaBatchMessage batch;
        if (id == net::MessageId<net::CallMessage>() && net::DecodeMessage(payload, call)) {
            const auto* entry = net::NetworkCalls::Find(call.callId);
            Share& share =
                into[entry != nullptr ? entry->name : "call " + std::to_string(call.callId)];
            share.bytes += size;
            ++share.count;
        } else if (id == net::MessageId<net::DeltaBatchMessage>() &&
                   net::DecodeMessage(payload, batch)) {
            uint64_t objects = 0;
            for (const auto& delta : batch.objects) {
                net::NetworkReader fields(delta.payload);
                uint64_t behaviours = 0;
                fields.ReadVarUInt(behaviours);
                Share& share = into["update " + kindOf(delta.netId) + " behaviours " +
                                    std::to_string(behaviours)];
                const uint64_t bytes = net::WireSize(delta);
                share.bytes += bytes;
                ++share.count;
                objects += bytes;
            }
            // The message's id, length and count.
            Share& header = into["zoo.DeltaBatch header"];
            header.bytes += size - objects;
            ++header.count;
        } else {
            auto name = names.find(id);
            Share& share =
                into[name != names.end() ? name->second : "message " + std::to_string(id)];
            share.bytes += size;
            ++share.count;
        }
    }
}

/// Counts the bytes a client receives and sends (and, given a breakdown, what they were).
class CountingTransport : public net::ClientTransport {
  public:
    CountingTransport(uint64_t& received, uint64_t& sent, Breakdown* breakdown,
                      std::function<std::string(uint32_t)> kindOf, std::shared_ptr<Link> link)
        : received_(received),
          sent_(sent),
          breakdown_(breakdown),
          kindOf_(std::move(kindOf)),
          link_(std::move(link)) {
        inner_.onConnected = [this] {
            link_->opened = true;
            if (onConnected) onConnected();
        };
        inner_.onData = [this](std::span<const uint8_t> frame) {
            received_ += frame.size();
            if (breakdown_ != nullptr) Classify(frame, kindOf_, *breakdown_);
            if (onData) onData(frame);
        };
        inner_.onDisconnected = [this](const net::CloseStatus& peer) {
            link_->closed = true;
            link_->end = inner_.end();
            if (onDisconnected) onDisconnected(peer);
        };
    }
    void Connect(const std::string& host, uint16_t port, bool secure) override {
        inner_.limits = limits;
        inner_.Connect(host, port, secure);
    }
    using net::ClientTransport::Disconnect;
    void Disconnect(const net::CloseStatus& status) override { inner_.Disconnect(status); }
    bool connected() const override { return inner_.connected(); }
    void Send(std::span<const uint8_t> frame) override {
        sent_ += frame.size();
        inner_.Send(frame);
    }
    void Poll() override { inner_.Poll(); }

  private:
    net::WebSocketClientTransport inner_;
    uint64_t& received_;
    uint64_t& sent_;
    Breakdown* breakdown_;
    std::function<std::string(uint32_t)> kindOf_;
    std::shared_ptr<Link> link_;
};

struct Totals {
    std::set<std::string> finishedRooms;
    int matches = 0;
    int errors = 0;
    std::vector<double> latencies;
    uint64_t received = 0;
    uint64_t sent = 0;
    size_t maxRoomsInPlay = 0;
    Breakdown breakdown;
    /// Connections by how they ended.
    std::map<std::string, int> ends;
};

// The apikey header carries the anon key in each request, while the bearer is that same key for
// sign-up and the player's own token for queueing. The timeout matters because the awaiting steps
// keep no deadline of their own.
platform::HttpRequest BackendRequest(const Options& options, const std::string& path,
                                     const std::string& bearer, const std::string& body) {
    platform::HttpRequest request(platform::HttpMethod::Post, options.backend + path);
    request.SetHeader("Content-Type", "application/json");
    request.SetHeader("apikey", options.anonKey);
    request.SetHeader("Authorization", "Bearer " + bearer);
    request.SetBody(body);
    request.timeoutSeconds = 10;
    return request;
}

/// One simulated player and its life cycle: sign in, queue, play, queue again.
class Player {
  public:
    // A seed per client gives each one its own repeatable series of pauses and target cells.
    Player(int index, const Options& options, Totals& totals)
        : index_(index), options_(options), totals_(totals), random_(1000 + index) {}

    bool playing() const { return step_ == Step::Playing; }
    bool closing() const { return step_ == Step::Closing; }
    bool done() const { return step_ == Step::Done; }

    /// The run is over: a connection still open is closed with a close frame.
    void Stop(double now) {
        stopping_ = true;
        if (step_ == Step::Playing) BeginClose("at the run's stop", now);
    }
    const std::string& matchId() const { return matchId_; }

    void Tick(double now) {
        if (stopping_ && step_ != Step::Closing) step_ = Step::Done;
        switch (step_) {
            case Step::SignIn:
                return SignIn();
            case Step::SigningIn:
                return AwaitSignIn(now);
            case Step::Queue:
                if (now >= retryAt_) Queue();
                return;
            case Step::Queueing:
                return AwaitQueue(now);
            case Step::Playing:
                return Play(now);
            case Step::Closing:
                return AwaitClose(now);
            case Step::Done:
                return;
        }
    }

  private:
    enum class Step { SignIn, SigningIn, Queue, Queueing, Playing, Closing, Done };

    /// How long a close this client began may take before the socket is dropped.
    static constexpr double kCloseWait = 3.0;

    void Fail(const std::string& what, double now) {
        ++totals_.errors;
        std::printf("[loadgen] client %d: %s\n", index_, what.c_str());
        std::fflush(stdout);
        client_.reset();
        // A player that already has a token keeps its guest account and only queues again; without
        // one it has to sign in first.
        step_ = token_.empty() ? Step::SignIn : Step::Queue;
        retryAt_ = now + 1.0;
    }

    void SignIn() {
        // A fresh guid per attempt keeps clients and repeated runs from asking for the same
        // account.
        const std::string guid = engine::Guid::NewGuid().ToString();
        platform::Json body = {{"email", "guest_" + guid + "@loadgen.invalid"},
                               {"password", guid},
                               {"data", {{"is_guest", true}}}};
        http_ = platform::HttpClient::Shared().Send(BackendRequest(
            options_, "/auth/v1/signup", options_.anonKey, platform::ToJsonText(body)));
        step_ = Step::SigningIn;
    }

    // Accepts the token at the top level of the reply or inside its "session" object. Success is
    // judged by the token alone: a reply that is no JSON object, or has none, counts as a failure.
    void AwaitSignIn(double now) {
        if (!http_->IsDone()) return;
        auto reply = platform::ParseJson(http_->Text());
        http_.reset();
        std::string token;
        if (reply && reply->is_object()) {
            token = platform::ReadText(*reply, "access_token");
            if (token.empty())
                token = platform::ReadText(platform::ReadObject(*reply, "session"), "access_token");
        }
        if (token.empty()) return Fail("guest sign-in failed", now);
        token_ = token;
        step_ = Step::Queue;
    }

    void Queue() {
        http_ = platform::HttpClient::Shared().Send(
            BackendRequest(options_, "/functions/v1/join-queue", token_, "{}"));
        step_ = Step::Queueing;
    }

    void AwaitQueue(double now) {
        if (!http_->IsDone()) return;
        auto reply = platform::ParseJson(http_->Text());
        const bool ok = http_->Succeeded();
        http_.reset();
        const std::string matchId = reply ? platform::ReadText(*reply, "matchId") : "";
        const std::string ip = reply ? platform::ReadText(*reply, "ip") : "";
        if (!ok || matchId.empty() || ip.empty()) {
            // No room yet, or the backend said why: ask again shortly.
            step_ = Step::Queue;
            retryAt_ = now + 1.0;
            return;
        }
        if (matchId == lastMatchId_) {
            // The finished room still lists us until it is released.
            step_ = Step::Queue;
            retryAt_ = now + 1.0;
            return;
        }
        const size_t colon = ip.rfind(':');
        if (colon == std::string::npos) return Fail("join-queue named no port: " + ip, now);
        matchId_ = matchId;
        client_ = std::make_unique<hosting::testing::ProtocolClient>(token_);
        link_ = std::make_shared<Link>();
        connectedAt_ = now;
        auto kindOf = [this](uint32_t netId) -> std::string {
            net::NetworkIdentity* identity = client_ ? client_->net.FindSpawned(netId) : nullptr;
            return identity != nullptr ? identity->gameObject().templateName() : "unknown";
        };
        client_->Connect(
            ip.substr(0, colon), static_cast<uint16_t>(std::stoi(ip.substr(colon + 1))),
            std::make_unique<CountingTransport>(totals_.received, totals_.sent,
                                                options_.breakdown ? &totals_.breakdown : nullptr,
                                                kindOf, link_));
        step_ = Step::Playing;
        nextThink_ = now + 0.5;
        pending_.reset();
    }

    void Play(double now) {
        if (client_->authCode && *client_->authCode != 0) {
            ++totals_.errors;
            return BeginClose("refused at authentication (" + client_->authMessage + ")", now);
        }
        if (client_->MatchEnded()) return Finish(now);
        if (!client_->net.isActive()) {
            ++totals_.errors;
            const char* when = !link_->opened       ? "connecting"
                               : !client_->authCode ? "before admission"
                                                    : "during the match";
            return EndConnection(when, now);
        }
        match::PlayerAPI* api = client_->Api();
        if (api == nullptr) return;
        if (pending_) {
            const auto& slot = api->animals()[static_cast<size_t>(pending_->slot)];
            if (slot != pending_->before) {
                totals_.latencies.push_back(now - pending_->sentAt);
                pending_.reset();
            } else if (now - pending_->sentAt > 2.0) {
                pending_.reset();  // refused (e.g. an occupied cell): no update comes
            }
        }
        if (now < nextThink_ || pending_) return;
        nextThink_ = now + std::uniform_real_distribution<double>(0.4, 0.8)(random_);
        Think(*api, now);
        // Out now rather than with the next frame, so the figure is the server's and the wire's.
        if (pending_) client_->net.Flush();
    }

    // Prefers a merge to a deployment: the first pair in slot order that can merge is taken, and
    // only if there is none does the first occupied slot go to a random cell. With all slots empty
    // nothing is sent, and the next try comes after the usual pause.
    void Think(match::PlayerAPI& api, double now) {
        auto* controller = client_->Controller();
        auto* catalog = match::AnimalDatabase::Instance();
        if (controller == nullptr || catalog == nullptr) return;
        const auto& slots = api.animals();
        for (int i = 0; i < match::PlayerAPI::kSlotCount; ++i) {
            if (!slots[i]) continue;
            const auto* first = catalog->GetAnimalDataById(slots[i]->id);
            // The inner loop starts at zero rather than i + 1, so each pair is tried in both
            // directions. An animal missing from the catalog skips the loop and can still be
            // deployed below.
            for (int j = 0; j < match::PlayerAPI::kSlotCount && first != nullptr; ++j) {
                if (j == i || !slots[j]) continue;
                if (first->GetMergeResult(catalog->GetAnimalDataById(slots[j]->id)) == nullptr)
                    continue;
                // Watches the target slot j, where the merge result should appear. Its content is
                // copied before the command goes out, so a later update cannot change the value
                // compared against.
                pending_ = Pending{j, slots[j], now};
                controller->Merge(i, j);
                return;
            }
        }
        for (int i = 0; i < match::PlayerAPI::kSlotCount; ++i) {
            if (!slots[i]) continue;
            // Team 0 deploys on rows 0 to 4 and the other team on rows 5 to 9: a draw of 3 means
            // row 3 or row 8. Whether the cell is free is not checked, so a command may go
            // unanswered until Play gives up on it after 2 s.
            const int row =
                std::uniform_int_distribution<int>(0, 4)(random_) + (api.team.get() == 0 ? 0 : 5);
            const int column = std::uniform_int_distribution<int>(0, 4)(random_);
            pending_ = Pending{i, slots[i], now};
            controller->DeployAnimal(i, engine::Vec2Int{column, row});
            return;
        }
    }

    void Finish(double now) {
        // Both players of a room see the end; the room counts once.
        if (totals_.finishedRooms.insert(matchId_).second) ++totals_.matches;
        auto* api = client_->Api();
        std::string line = "[loadgen] match " + matchId_ + " finished";
        if (api != nullptr) {
            auto* other =
                match::PlayerAPI::FirstInScene(api->gameObject().scene(), 1 - api->team.get());
            const int mine = api->lives.get();
            const int theirs = other != nullptr ? other->lives.get() : 0;
            line += ": client " + std::to_string(index_) + " (team " +
                    std::to_string(api->team.get()) + ") " + std::to_string(mine) + " lives, " +
                    (mine > theirs   ? "won"
                     : mine < theirs ? "lost"
                                     : "draw");
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        lastMatchId_ = matchId_;
        // Only whole matches: a client that has played its share queues no more.
        if (options_.matchesPerClient > 0 && ++played_ >= options_.matchesPerClient)
            stopping_ = true;
        BeginClose("after its match's end", now);
    }

    /// Closes with a close frame and waits for the server's answer, so that the server sees
    /// this client's goodbye rather than a dropped socket.
    void BeginClose(std::string phase, double now) {
        phase_ = std::move(phase);
        closeUntil_ = now + kCloseWait;
        step_ = Step::Closing;
        client_->net.Disconnect();
    }

    void AwaitClose(double now) {
        if (!link_->closed && now < closeUntil_) return;
        EndConnection(phase_, now);
    }

    /// Counts how the connection ended and goes on: queues again, or is done.
    void EndConnection(const std::string& phase, double now) {
        const std::string how = phase + ": " + DescribeEnd(*link_, client_->net.goodbye());
        ++totals_.ends[how];
        if (options_.ends) {
            std::printf("[loadgen] client %d, match %s, %.1f s: %s\n", index_, matchId_.c_str(),
                        now - connectedAt_, how.c_str());
            std::fflush(stdout);
        }
        client_.reset();
        link_.reset();
        step_ = stopping_ ? Step::Done : Step::Queue;
        retryAt_ = now + 1.0;
    }

    // The command under way: the slot to watch, what it held beforehand, and when the command was
    // issued.
    struct Pending {
        int slot;
        std::optional<match::Animal> before;
        double sentAt;
    };

    int index_;
    const Options& options_;
    Totals& totals_;
    std::mt19937 random_;
    Step step_ = Step::SignIn;
    std::shared_ptr<platform::HttpOperation> http_;
    std::string token_;
    std::string matchId_;
    std::string lastMatchId_;
    std::unique_ptr<hosting::testing::ProtocolClient> client_;
    std::shared_ptr<Link> link_;
    double connectedAt_ = 0;
    std::string phase_;
    double closeUntil_ = 0;
    bool stopping_ = false;
    double retryAt_ = 0;
    double nextThink_ = 0;
    int played_ = 0;
    std::optional<Pending> pending_;
};

/// CPU seconds (user + system) of a process, from /proc.
std::optional<double> CpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so
    // counting starts after the last one. In "42 (a b) S 1" that is at index 7, and skipping two
    // characters lands on "S", which is field 3.
    const size_t close = text.rfind(')');
    // Also covers a process that does not exist: the file cannot be opened and the text stays
    // empty.
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
    }
    // The kernel reports clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Takes a copy because it sorts, and picks the nearest rank without interpolating. With five
// values, p = 0.5 gives 2.5, cut to index 2, the middle one; p = 0.99 gives 4.46, so index 4, the
// largest. No values give 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--backend")
            options.backend = value;
        else if (name == "--anon-key")
            options.anonKey = value;
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else if (name == "--matches")
            options.matches = std::stoi(value);
        else if (name == "--seconds")
            options.seconds = std::stod(value);
        else if (name == "--matches-per-client")
            options.matchesPerClient = std::stoi(value);
        else if (name == "--server-pid")
            options.serverPid = std::stoi(value);
        else if (name == "--breakdown")
            options.breakdown = value != "0";
        else if (name == "--ends")
            options.ends = value != "0";
        else
            return std::nullopt;
    }
    if (options.backend.empty() || options.clients < 1) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: zoovanta-loadgen --backend URL --anon-key KEY [--clients N] "
                     "[--matches M] [--seconds S] [--matches-per-client K] [--server-pid PID] "
                     "[--breakdown 1] [--ends 1]\n");
        return 2;
    }
    const Options options = *parsed;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);
    engine::Log::SetConsoleEnabled(false);
    engine::Engine engine;
    match::RegisterGameScene();

    Totals totals;
    std::vector<std::unique_ptr<Player>> players;
    for (int i = 0; i < options.clients; ++i) {
        players.push_back(std::make_unique<Player>(i, options, totals));
    }
    const double started = Now();
    const std::optional<double> cpuAtStart =
        options.serverPid > 0 ? CpuSeconds(options.serverPid) : std::nullopt;
    double lastReport = started;
    double last = started;
    double longestGap = 0;
    int lateTurns = 0;
    // One turn: the engine's frame (which polls every connection), the HTTP replies, each
    // player's step. Returns how many are connected.
    auto turn = [&](double frameStart) {
        const double gap = frameStart - last;
        longestGap = std::max(longestGap, gap);
        // A turn later than a send interval leaves the server's frames unread that long.
        if (gap > 0.05) ++lateTurns;
        engine.Step(gap);
        last = frameStart;
        platform::HttpClient::Shared().Poll();
        std::set<std::string> rooms;
        int connected = 0;
        for (auto& player : players) {
            player->Tick(frameStart);
            if (player->playing()) {
                ++connected;
                rooms.insert(player->matchId());
            }
        }
        totals.maxRoomsInPlay = std::max(totals.maxRoomsInPlay, rooms.size());
        return connected;
    };
    // Fine polling keeps the latency figures close to the arrival times.
    constexpr double kFrame = 1.0 / 500.0;
    auto sleepRestOfTurn = [&](double frameStart) {
        const double wait = frameStart + kFrame - Now();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    };
    while (g_stop == 0) {
        const double frameStart = Now();
        const int connected = turn(frameStart);
        if (frameStart - lastReport >= 1.0) {
            lastReport = frameStart;
            std::printf("[loadgen] %.0f s: %d connected, %d matches finished, %d errors\n",
                        frameStart - started, connected, totals.matches, totals.errors);
            std::fflush(stdout);
        }
        if (options.matches > 0 && totals.matches >= options.matches) break;
        if (options.matchesPerClient > 0 &&
            std::all_of(players.begin(), players.end(), [](const auto& p) { return p->done(); }))
            break;
        if (options.seconds > 0 && frameStart - started >= options.seconds) break;
        sleepRestOfTurn(frameStart);
    }
    const double elapsed = Now() - started;
    const bool allPlayed =
        std::all_of(players.begin(), players.end(), [](const auto& p) { return p->done(); });
    // Every open connection gets its closing handshake (each player drops its socket after its
    // own close wait); the bound is wall time.
    for (auto& player : players) player->Stop(Now());
    const double closeDeadline = Now() + 5.0;
    while (Now() < closeDeadline && std::any_of(players.begin(), players.end(),
                                                [](const auto& p) { return p->closing(); })) {
        const double frameStart = Now();
        turn(frameStart);
        sleepRestOfTurn(frameStart);
    }
    players.clear();
    for (int i = 0; i < 10; ++i) engine.Step(0.0);  // the closing frames go out

    std::printf("[loadgen] done after %.1f s: %d matches, %d errors\n", elapsed, totals.matches,
                totals.errors);
    int connections = 0;
    for (const auto& [how, count] : totals.ends) connections += count;
    std::printf(
        "[loadgen] %d connections ended, longest gap between polls %.1f ms, %d gaps over "
        "50 ms\n",
        connections, longestGap * 1000, lateTurns);
    for (const auto& [how, count] : totals.ends)
        std::printf("[loadgen] end %6d %s\n", count, how.c_str());
    std::printf("[loadgen] command-to-update latency: p50 %.1f ms, p99 %.1f ms (%zu commands)\n",
                Percentile(totals.latencies, 0.50) * 1000,
                Percentile(totals.latencies, 0.99) * 1000, totals.latencies.size());
    const double perClient = elapsed * static_cast<double>(options.clients);
    std::printf("[loadgen] bytes per client per second: %.0f received, %.0f sent\n",
                static_cast<double>(totals.received) / perClient,
                static_cast<double>(totals.sent) / perClient);
    std::vector<std::pair<std::string, Share>> shares(totals.breakdown.begin(),
                                                      totals.breakdown.end());
    std::sort(shares.begin(), shares.end(),
              [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    for (const auto& [what, share] : shares) {
        std::printf("[loadgen]   %8.1f B/s %8.1f per s %5.1f B each  %s\n",
                    static_cast<double>(share.bytes) / perClient,
                    static_cast<double>(share.count) / perClient,
                    static_cast<double>(share.bytes) / static_cast<double>(share.count),
                    what.c_str());
    }
    if (cpuAtStart) {
        if (auto cpuAtEnd = CpuSeconds(options.serverPid)) {
            const double share = (*cpuAtEnd - *cpuAtStart) / elapsed * 100;
            const double rooms = static_cast<double>(std::max<size_t>(totals.maxRoomsInPlay, 1));
            std::printf(
                "[loadgen] server CPU: %.1f %% of a core, %.0f rooms in play, %.2f %% per room\n",
                share, rooms, share / rooms);
        }
    }
    std::fflush(stdout);
    if (options.matchesPerClient > 0 && !allPlayed) return 1;
    return options.matches > 0 && totals.matches < options.matches ? 1 : 0;
}
