/*
 * Checks that the secure client connects only when it can verify the server's certificate. A
 * self-signed certificate is made in memory, a small TLS WebSocket server presents it, and the
 * client dials that server twice: once with the certificate as its CA file, once without a CA
 * file. Server and client share the test's thread, so both are polled in one wait loop until the
 * client reports a result.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "net/websocket_transport.h"
#include "real_wait.h"

namespace zoo::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

/// Self-signed certificate for 127.0.0.1, made per test run (PEM texts).
struct TestCertificate {
    std::string certificatePem;
    std::string keyPem;

    TestCertificate() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Offsets in seconds from now: valid from one minute ago until one hour ahead.
        X509_gmtime_adj(X509_getm_notBefore(cert), -60);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // The issuer is the subject itself, which makes the certificate self-signed. The name is
        // copied here, so the CN entry has to be in it already.
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        // An IP entry, because the client dials an address and not a DNS name.
        X509_EXTENSION* san =
            X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
        // The certificate takes its own copy of the extension, so this one is freed right after.
        X509_add_ext(cert, san, -1);
        X509_EXTENSION_free(san);
        // Signed last: the signature covers all the fields set above.
        X509_sign(cert, key, EVP_sha256());
        certificatePem = ToPem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
        keyPem = ToPem([&](BIO* bio) {
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        });
        X509_free(cert);
        EVP_PKEY_free(key);
    }

    template <class F>
    static std::string ToPem(F write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        long length = BIO_get_mem_data(bio, &data);
        // The data still belongs to the BIO, so it is copied out before the BIO is freed.
        std::string out(data, static_cast<size_t>(length));
        BIO_free(bio);
        return out;
    }
};

/// A `wss` endpoint that accepts one connection; polled by the test like everything else.
class TlsEchoServer {
  public:
    explicit TlsEchoServer(const TestCertificate& certificate) {
        tls_.use_certificate_chain(asio::buffer(certificate.certificatePem));
        tls_.use_private_key(asio::buffer(certificate.keyPem), asio::ssl::context::pem);
        acceptor_.open(tcp::v4());
        // Port 0 lets the system choose a free port, which port() then reports.
        acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        acceptor_.listen();
        // Accept, TLS handshake and WebSocket upgrade each start from the completion of the step
        // before. An error ends the chain and leaves upgraded false.
        acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;
            ws_ = std::make_unique<Stream>(std::move(socket), tls_);
            ws_->next_layer().async_handshake(
                asio::ssl::stream_base::server, [this](beast::error_code e) {
                    if (e) return;
                    ws_->async_accept([this](beast::error_code e2) { upgraded = !e2; });
                });
        });
    }
    uint16_t port() const { return acceptor_.local_endpoint().port(); }
    void Poll() {
        ioc_.poll();
        // A context that ran out of work counts as stopped, and without a restart the next poll
        // would run nothing.
        ioc_.restart();
    }
    bool upgraded = false;

  private:
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    // Declared before the acceptor and the stream, so it is destroyed after them.
    asio::io_context ioc_;
    asio::ssl::context tls_{asio::ssl::context::tls_server};
    tcp::acceptor acceptor_{ioc_};
    std::unique_ptr<Stream> ws_;
};

enum class Outcome { Pending, Connected, Refused };

Outcome ConnectSecurely(const TestCertificate& certificate, const std::string& caFile) {
    TlsEchoServer server(certificate);
    WebSocketClientTransport client;
    client.caFile = caFile;
    Outcome outcome = Outcome::Pending;
    client.onConnected = [&] { outcome = Outcome::Connected; };
    // A close for whatever reason counts as refused. If neither callback comes before the wait
    // ends, the result stays Pending.
    client.onDisconnected = [&](const CloseStatus&) { outcome = Outcome::Refused; };
    client.Connect("127.0.0.1", server.port(), true);
    // The handshake waits on the resolver's thread and the loading of the CA bundle.
    PollUntil([&] { return outcome != Outcome::Pending; },
              [&] {
                  server.Poll();
                  client.Poll();
              });
    return outcome;
}

TEST(SecureClient, TrustsOnlyVerifiableCertificates) {
    TestCertificate certificate;
    auto caPath = std::filesystem::temp_directory_path() /
                  ("zoo-net-test-ca-" + std::to_string(::getpid()) + ".pem");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // client reads it.
    std::ofstream(caPath) << certificate.certificatePem;
    EXPECT_EQ(ConnectSecurely(certificate, caPath.string()), Outcome::Connected);
    // Without the CA the self-signed certificate must be refused.
    EXPECT_EQ(ConnectSecurely(certificate, ""), Outcome::Refused);
    std::filesystem::remove(caPath);
}

}  // namespace
}  // namespace zoo::net
