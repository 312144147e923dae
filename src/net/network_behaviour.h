#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "net/network_message.h"

namespace zoo::net {

class NetworkBehaviour;
class NetworkConnection;
class NetworkConnectionToClient;
class NetworkIdentity;

/// One synchronised field as the behaviour sees it: its value form in each stream.
class SyncVarBase {
  public:
    virtual ~SyncVarBase() = default;
    /// The field's name as the protocol catalogue shows it (empty when it was given none).
    std::string_view name() const { return name_; }
    /// Its wire form (`WireFormName`).
    virtual std::string formName() const = 0;
    virtual bool hasHook() const = 0;

    virtual bool Serialize(NetworkWriter& stream) = 0;
    virtual bool Serialize(MeasureStream& stream) = 0;
    /// Reads a value; when it differs from the held one it is stored and the change hook runs
    /// with (old, new).
    virtual bool Serialize(NetworkReader& stream) = 0;

  protected:
    std::string_view name_;
};

/// Registry of commands and calls by stable id (a hash of the call's name).
class NetworkCalls {
  public:
    enum class Kind { kCommand, kClientRpc, kTargetRpc };
    /// How often a call travels: every call, or only the newest of each send interval for a
    /// call that carries nothing but the latest value of something (a progress bar).
    enum class Delivery { kEvery, kNewestPerInterval };
    /// Decodes the arguments and runs the call. False only when the arguments are malformed
    /// (or the behaviour is not of the call's class); a call that throws counts as run, with
    /// its exception's text in `callFailure`.
    using Invoker = bool (*)(NetworkBehaviour&, NetworkReader&,
                             std::optional<std::string>& callFailure);
    struct Entry {
        std::string name;
        Kind kind;
        Invoker invoke;
        /// Whether a behaviour is of the class that declares the call.
        bool (*accepts)(const NetworkBehaviour&);
        /// The arguments' wire forms, in parameter order.
        std::vector<std::string> argumentForms;
        Delivery delivery = Delivery::kEvery;

        /// False if the arguments are malformed. A call that throws is logged under `what`
        /// (e.g. "[Server] Command") and counts as run: the peer did nothing wrong.
        bool Run(NetworkBehaviour& behaviour, std::span<const uint8_t> arguments,
                 std::string_view what) const;
    };

    /// Idempotent; a different name with a colliding id is refused with an error line.
    static void Register(Entry entry);
    static const Entry* Find(uint32_t callId);
    /// Every registered call, by name.
    static std::vector<const Entry*> All();

  private:
    static std::unordered_map<uint32_t, Entry>& Table();
};

namespace detail {
template <class M>
struct MemberFunction;
template <class D, class R, class... A>
struct MemberFunction<R (D::*)(A...)> {
    using Class = D;
    using Args = std::tuple<std::decay_t<A>...>;
};

template <auto Method>
NetworkCalls::Entry CallEntry(std::string_view name, NetworkCalls::Kind kind,
                              NetworkCalls::Delivery delivery = NetworkCalls::Delivery::kEvery);

template <auto Method>
bool InvokeFromWire(NetworkBehaviour& target, NetworkReader& reader,
                    std::optional<std::string>& callFailure) {
    using Traits = MemberFunction<decltype(Method)>;
    auto* self = dynamic_cast<typename Traits::Class*>(&target);
    if (self == nullptr) return false;
    typename Traits::Args args{};
    try {
        bool ok = std::apply([&](auto&... a) { return (reader.Read(a) && ... && true); }, args);
        if (!ok || !reader.AtEnd()) return false;
    } catch (const std::exception&) {
        return false;  // a decoder that throws: malformed input, never a crash
    }
    try {
        std::apply([&](auto&... a) { (self->*Method)(a...); }, args);
    } catch (const std::exception& e) {
        callFailure = e.what();
    }
    return true;
}

template <auto Method>
NetworkCalls::Entry CallEntry(std::string_view name, NetworkCalls::Kind kind,
                              NetworkCalls::Delivery delivery) {
    using Traits = MemberFunction<decltype(Method)>;
    std::vector<std::string> forms;
    std::apply([&](auto... a) { (forms.push_back(WireFormName<decltype(a)>()), ...); },
               typename Traits::Args{});
    return {std::string(name),
            kind,
            &InvokeFromWire<Method>,
            [](const NetworkBehaviour& b) {
                return dynamic_cast<const typename Traits::Class*>(&b) != nullptr;
            },
            std::move(forms),
            delivery};
}

/// Where calls encode their arguments before they are framed (main thread only).
NetworkWriter& CallArgumentScratch();
}  // namespace detail

/// Base of every component with synchronised fields, commands or calls.
///
/// Fields are declared as `SyncVar<T>` members; their declaration order fixes their dirty bits
/// (1, 2, 4, ...). The full form writes every field in that order; the delta form writes the
/// dirty mask (variable-length unsigned) and then only the dirty fields in bit order.
class NetworkBehaviour : public engine::Component {
  public:
    template <class T>
    class SyncVar : public SyncVarBase {
      public:
        using Hook = std::function<void(const T& oldValue, const T& newValue)>;
        /// Whether a change from `held` to `next` goes out; a change it lets pass is kept on the
        /// server (and in a later full state) but not sent.
        using SendRule = bool (*)(const T& held, const T& next);

        /// `name` is the field's name in the protocol catalogue (a literal: it is kept as a view).
        SyncVar(NetworkBehaviour* owner, std::string_view name, T initial)
            : owner_(owner), value_(std::move(initial)) {
            name_ = name;
            bit_ = owner->AddSyncVar(this);
        }
        /// `hook` is a member of the owner taking (old, new); it runs on clients only.
        template <class D, class H>
        requires std::is_member_function_pointer_v<H> SyncVar(D* owner, std::string_view name,
                                                              T initial, H hook)
            : SyncVar(owner, name, std::move(initial)) {
            hook_ = [owner, hook](const T& a, const T& b) { std::invoke(hook, owner, a, b); };
        }
        /// A field whose clients need only some of its changes (a clock shown in whole seconds).
        SyncVar(NetworkBehaviour* owner, std::string_view name, T initial, SendRule sendRule)
            : SyncVar(owner, name, std::move(initial)) {
            sendRule_ = sendRule;
        }
        /// Unnamed fields, for tests.
        SyncVar(NetworkBehaviour* owner, T initial = T{})
            : SyncVar(owner, std::string_view(), std::move(initial)) {}
        template <class D, class H>
        requires std::is_member_function_pointer_v<H> SyncVar(D* owner, T initial, H hook)
            : SyncVar(owner, std::string_view(), std::move(initial), hook) {}
        SyncVar(const SyncVar&) = delete;
        SyncVar& operator=(const SyncVar&) = delete;

        const T& get() const { return value_; }
        operator const T&() const { return value_; }
        const T* operator->() const { return &value_; }

        /// Marks the field dirty only when the value really changes (and its send rule lets it).
        void Set(const T& value) {
            if (value_ == value) return;
            const bool send = sendRule_ == nullptr || sendRule_(value_, value);
            value_ = value;
            if (send) owner_->SetSyncVarDirtyBit(bit_);
        }
        SyncVar& operator=(const T& value) {
            Set(value);
            return *this;
        }
        uint64_t dirtyBit() const { return bit_; }

        std::string formName() const override { return WireFormName<T>(); }
        bool hasHook() const override { return static_cast<bool>(hook_); }
        bool Serialize(NetworkWriter& stream) override { return stream.Value(value_); }
        bool Serialize(MeasureStream& stream) override { return stream.Value(value_); }
        bool Serialize(NetworkReader& stream) override {
            T incoming{};
            if (!stream.Value(incoming)) return false;
            if (incoming == value_) return true;
            T old = std::move(value_);
            value_ = std::move(incoming);
            if (hook_) hook_(old, value_);
            return true;
        }

      private:
        NetworkBehaviour* owner_;
        T value_;
        uint64_t bit_ = 0;
        Hook hook_;
        SendRule sendRule_ = nullptr;
    };

    NetworkIdentity* netIdentity() const;
    uint32_t netId() const;
    bool isServer() const;
    bool isClient() const;
    bool isOwned() const;
    bool isLocalPlayer() const;
    NetworkConnectionToClient* connectionToClient() const;

    /// Networking lifecycle, called by the server or the client that holds the object.
    virtual void OnStartServer() {}
    virtual void OnStopServer() {}
    virtual void OnStartClient() {}
    virtual void OnStopClient() {}
    virtual void OnStartLocalPlayer() {}
    virtual void OnStopLocalPlayer() {}
    /// Server: the connection now sees the object (its spawn is queued). A behaviour whose
    /// calls carry state that its fields do not tells the newcomer here.
    virtual void OnObserverAdded(NetworkConnectionToClient&) {}

    uint64_t syncVarDirtyBits() const { return dirtyBits_; }
    /// Marks fields dirty; the first mark queues the object for the server's next send.
    void SetSyncVarDirtyBit(uint64_t bit);
    void ClearAllDirtyBits() { dirtyBits_ = 0; }
    size_t syncVarCount() const { return syncVars_.size(); }
    /// The synchronised fields in declared order (bit i is the i-th).
    const std::vector<SyncVarBase*>& syncVars() const { return syncVars_; }

    /// The synchronised fields in one description for every stream. The full form
    /// (`initialState`) holds every field in declared order; the delta form holds the dirty
    /// mask (unsigned) and then each dirty field in bit order. Reading a delta refuses a mask
    /// with bits beyond the field count; reading runs the change hooks of changed fields.
    template <class S>
    bool SerializeSyncVars(S& stream, bool initialState);
    /// The delta form of the given fields (the server's send to a connection that has fields
    /// of several changes waiting).
    void WriteSyncVarDelta(NetworkWriter& stream, uint64_t fields);

  protected:
    /// Client to server; only the owner's commands are run on the server.
    template <class... A>
    void SendCommand(std::string_view name, const A&... args) {
        NetworkWriter& writer = detail::CallArgumentScratch();
        writer.Clear();
        (writer.Write(args), ...);
        SendCommandInternal(name, writer.span());
    }
    /// Server to every observer of the object.
    template <class... A>
    void SendRpc(std::string_view name, const A&... args) {
        NetworkConnection* target = nullptr;
        if (!PrepareRpc(name, target, false)) return;  // nobody to tell: nothing encoded
        NetworkWriter& writer = detail::CallArgumentScratch();
        writer.Clear();
        (writer.Write(args), ...);
        SendRpcInternal(name, target, writer.span());
    }
    /// Server to one connection; none means the owner's connection.
    template <class... A>
    void SendTargetRpc(NetworkConnection* target, std::string_view name, const A&... args) {
        if (!PrepareRpc(name, target, true)) return;
        NetworkWriter& writer = detail::CallArgumentScratch();
        writer.Clear();
        (writer.Write(args), ...);
        SendRpcInternal(name, target, writer.span());
    }

    /// For calls that carry only the latest value: at most the newest per send interval.
    static constexpr NetworkCalls::Delivery kNewestOnly =
        NetworkCalls::Delivery::kNewestPerInterval;

    /// Registers the receiving side of a call; its arguments are read in parameter order.
    template <auto Method>
    static void RegisterCommand(std::string_view name) {
        NetworkCalls::Register(detail::CallEntry<Method>(name, NetworkCalls::Kind::kCommand));
    }
    template <auto Method>
    static void RegisterClientRpc(
        std::string_view name, NetworkCalls::Delivery delivery = NetworkCalls::Delivery::kEvery) {
        NetworkCalls::Register(
            detail::CallEntry<Method>(name, NetworkCalls::Kind::kClientRpc, delivery));
    }
    template <auto Method>
    static void RegisterTargetRpc(std::string_view name) {
        NetworkCalls::Register(detail::CallEntry<Method>(name, NetworkCalls::Kind::kTargetRpc));
    }

  private:
    friend class NetworkIdentity;
    friend class NetworkServer;
    uint64_t AddSyncVar(SyncVarBase* var);
    void SendCommandInternal(std::string_view name, std::span<const uint8_t> arguments);
    /// Whether a call from the server reaches anyone; resolves a targeted call's connection
    /// (none = the owner's) and warns where the call cannot go.
    bool PrepareRpc(std::string_view name, NetworkConnection*& target, bool targeted);
    void SendRpcInternal(std::string_view name, NetworkConnection* target,
                         std::span<const uint8_t> arguments);

    std::vector<SyncVarBase*> syncVars_;
    uint64_t dirtyBits_ = 0;
    mutable NetworkIdentity* identity_ = nullptr;

    /// Server side: calls waiting for their observers' sends, in call order. A newest-only
    /// call holds one slot whose arguments the next such call overwrites (moving it to the end),
    /// so that a connection gets the newest of its interval once; the calls behind it wait too,
    /// so that none overtakes another. A call stays until every observer has had it.
    struct PendingCall {
        uint32_t callId;
        /// The one connection it goes to, or -1 for every observer.
        int target;
        bool newestOnly;
        /// Its place in the object's call order (the identity's `callSeq_`); each observer has
        /// had the calls up to its `callsSeen`.
        uint64_t seq;
        std::vector<uint8_t> arguments;
    };
    std::vector<PendingCall> pendingCalls_;
    /// Set while the object is spawned on a server: units ask every frame, and this keeps the
    /// answer in the behaviour instead of in its identity.
    bool onServer_ = false;

  public:
    /// Index among the object's networked behaviours (set at spawn).
    uint32_t behaviourIndex = 0;
};

}  // namespace zoo::net
