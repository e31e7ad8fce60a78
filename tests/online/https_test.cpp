// Certificate checks stay on: a loopback TLS server with a self-signed certificate is refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "online/curlinstance.h"
#include "support/testsupport.h"
#include "support/webtestsupport.h"

namespace {

using namespace std::chrono_literals;

// Serves one TLS handshake on 127.0.0.1 with a certificate nobody vouches for.
class SelfSignedServer {
public:
    // Builds the key, the certificate, the TLS context and the listening socket in that order,
    // then starts the thread last, so Serve finds each of them ready.
    SelfSignedServer() {
        m_key = EVP_EC_gen("P-256");
        m_certificate = X509_new();
        // X.509 counts versions from zero, so 2 means version 3.
        X509_set_version(m_certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(m_certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(m_certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(m_certificate), 3600);
        X509_set_pubkey(m_certificate, m_key);
        X509_NAME* name = X509_get_subject_name(m_certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer equal to subject makes the certificate self-signed. The signature covers the
        // fields set above, so signing has to come after them.
        X509_set_issuer_name(m_certificate, name);
        X509_sign(m_certificate, m_key, EVP_sha256());
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(m_context, m_certificate);
        SSL_CTX_use_PrivateKey(m_context, m_key);

        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 4);
        // The address was bound with port 0, which lets the kernel pick a free port; getsockname
        // then reads back which one it chose, so parallel runs do not collide.
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The thread uses the listener and the context, so it is joined before either is released. An
    // idle Serve notices the flag within one 50 ms poll.
    ~SelfSignedServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        SSL_CTX_free(m_context);
        X509_free(m_certificate);
        EVP_PKEY_free(m_key);
    }
    int Port() const { return m_port; }
    bool HandshakeStarted() const { return m_handshakes.load() > 0; }

private:
    // Takes connections one after another until told to stop or until 20 s have passed, so a stuck
    // test cannot keep the thread alive for good.
    void Serve() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd item{m_listen, POLLIN, 0};
            if (::poll(&item, 1, 50) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            // A client that connects and then goes silent would block SSL_accept; with this limit
            // a read gives up after 5 s.
            timeval limit{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            // Counted before the handshake runs, because the client is expected to break it off
            // and SSL_accept would then not return 1.
            ++m_handshakes;
            SSL* ssl = SSL_new(m_context);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) {
                static const char k_answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                // The terminating zero of the literal is left out, so the body is exactly the two
                // bytes that Content-Length announces.
                SSL_write(ssl, k_answer, sizeof k_answer - 1);
            }
            SSL_free(ssl);
            ::close(fd);
        }
    }

    EVP_PKEY* m_key = nullptr;
    X509* m_certificate = nullptr;
    SSL_CTX* m_context = nullptr;
    int m_listen = -1;
    int m_port = 0;
    // Written by the test's thread and read by Serve, hence atomic; the handshake count goes the
    // other way.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_handshakes{0};
    std::thread m_thread;
};

// A failed response alone could also mean that nothing was listening. The started handshake rules
// that out, code 0 and the empty body show that no HTTP answer got through, and the logged error
// number ties the failure to the certificate.
TEST(HttpsTest, AnUntrustedCertificateIsRefused) {
    CurlInstance& pool = QvTest::StartTestRequestService();
    SelfSignedServer server;
    QvTest::LogRecorder log;
    auto request = URLRequest::Create();
    request->SetMethod(URLRequest::GET);
    request->SetURL("https://127.0.0.1:" + std::to_string(server.Port()) + "/");
    std::atomic<bool> done{false};
    // The callback writes to a local of this test, and WaitFor polls that flag for up to 15 s.
    request->SetResponseCallback([&](URLResponsePtr) { done = true; });
    auto response = pool.AddRequest(request);
    ASSERT_TRUE(QvTest::WaitFor([&] { return done.load(); }, 15s));
    EXPECT_TRUE(server.HandshakeStarted());
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(response->GetHTTPCode(), 0);
    std::string body;
    response->GetBodyString(body);
    EXPECT_EQ(body, "");
    // 60: CURLE_PEER_FAILED_VERIFICATION.
    EXPECT_TRUE(log.Contains("Request ended with error : [60]")) << log.Text();
}

}  // namespace
