/*
 * Runs a loopback HTTP server on one background thread. The constructor binds the listener and
 * starts Serve, which accepts connections one after another and hands each to ServeConnection.
 * That reads one request, records its raw bytes, takes a snapshot of the scripted answer settings
 * and writes the answer, plain or through OpenSSL. Every field that the test thread and the
 * serving thread both touch is used under FLock. The destructor raises FStopping and shuts the
 * sockets down so the blocked thread wakes, then joins it.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

// The value of a header in the request head (which ends with its last "\r\n"), empty when
// absent; the name is matched in any case.
std::string HeaderValue(const std::string& AHead, const char* AName) {
    // The name is searched with the line break before it, so the request line never matches and a
    // name is found only at a line's start: "\r\nAuthorization: Bearer t\r\n" yields "Bearer t".
    const std::string name = std::string("\r\n") + AName + ":";
    for (size_t at = 0; (at = AHead.find("\r\n", at)) != std::string::npos; at += 2) {
        if (strncasecmp(AHead.c_str() + at, name.c_str(), name.size()) != 0) continue;
        size_t begin = at + name.size();
        while (begin < AHead.size() && AHead[begin] == ' ') ++begin;
        // The head keeps its final "\r\n", so the last header's value also finds its end here.
        return AHead.substr(begin, AHead.find("\r\n", begin) - begin);
    }
    return {};
}

size_t ContentLength(const std::string& AHead) {
    // An absent or non-numeric header leaves strtoul nothing to parse, so it returns 0 and no body
    // is awaited.
    return std::strtoul(HeaderValue(AHead, "Content-Length").c_str(), nullptr, 10);
}

}  // namespace

TLoopbackHttpServer::TLoopbackHttpServer(std::optional<TTls> ATls) : FTls(std::move(ATls)) {
    // OpenSSL writes to the socket itself: a client that hangs up during the handshake (one that
    // refused the certificate) must not end the test program with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (FTls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        FSslContext = context;
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(context, FTls->CertFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, FTls->KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("the test server cannot load " + FTls->CertFile);
        }
    }
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address has port 0, so the kernel picks a free port; getsockname reads back the
    // one chosen.
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (FListener >= 0) ::close(FListener);
        SSL_CTX_free(static_cast<SSL_CTX*>(FSslContext));
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
    // The thread starts last, once FPort and the listener are ready, since Serve uses the listener
    // at once.
    FThread = std::thread([this] { Serve(); });
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    {
        std::lock_guard guard(FLock);
        FStopping = true;
        // Wakes the blocked accept or read; the serving thread closes the sockets.
        if (FConnection >= 0) ::shutdown(FConnection, SHUT_RDWR);
    }
    ::shutdown(FListener, SHUT_RDWR);
    // The thread is joined before the listener is closed, so the serving thread never waits on a
    // descriptor number that has been closed.
    FThread.join();
    ::close(FListener);
    SSL_CTX_free(static_cast<SSL_CTX*>(FSslContext));
}

std::string TLoopbackHttpServer::BaseURL() const { return FTls ? "https://127.0.0.1" : "http://127.0.0.1"; }

void TLoopbackHttpServer::SetAnswer(std::string ARawAnswer) {
    std::lock_guard guard(FLock);
    FAnswer = std::move(ARawAnswer);
}

void TLoopbackHttpServer::SetHandler(THandler AHandler) {
    std::lock_guard guard(FLock);
    FHandler = std::move(AHandler);
}

std::string TLoopbackHttpServer::Answer(int ACode, const std::string& AReason, const std::string& AContentType,
                                        const std::string& ABody) {
    std::string answer = "HTTP/1.1 " + std::to_string(ACode) + " " + AReason + "\r\n";
    if (!AContentType.empty()) answer += "Content-Type: " + AContentType + "\r\n";
    // Answer(404, "Not Found") gives "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection:
    // close\r\n\r\n".
    return answer + "Content-Length: " + std::to_string(ABody.size()) + "\r\nConnection: close\r\n\r\n" + ABody;
}

void TLoopbackHttpServer::SetTrickle(std::chrono::milliseconds AEvery) {
    std::lock_guard guard(FLock);
    FTrickle = AEvery;
}

std::vector<std::string> TLoopbackHttpServer::Requests() const {
    std::lock_guard guard(FLock);
    return FRequests;
}

std::string TLoopbackHttpServer::TlsVersion() const {
    std::lock_guard guard(FLock);
    return FTlsVersion;
}

void TLoopbackHttpServer::Serve() {
    for (;;) {
        // The destructor's shutdown of the listener makes this call fail, after which FStopping
        // ends the loop.
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        {
            std::lock_guard guard(FLock);
            if (FStopping) {
                if (connection >= 0) ::close(connection);
                return;
            }
            // FConnection is published so the destructor can shut this connection down and wake a
            // blocked read.
            FConnection = connection;
        }
        if (connection < 0) continue;
        ServeConnection(connection);
        std::lock_guard guard(FLock);
        // FConnection is cleared under the lock before the close, so the destructor never shuts
        // down a descriptor that is already closed.
        FConnection = -1;
        ::close(connection);
    }
}

void TLoopbackHttpServer::ServeConnection(int AConnection) {
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (FTls) {
        ssl.reset(SSL_new(static_cast<SSL_CTX*>(FSslContext)));
        SSL_set_fd(ssl.get(), AConnection);
        if (SSL_accept(ssl.get()) != 1) {
            // Clears OpenSSL's error queue so the failed handshake leaves no errors behind for
            // later calls on this thread.
            ERR_clear_error();  // a client that refused the certificate
            return;
        }
        std::lock_guard guard(FLock);
        FTlsVersion = SSL_get_version(ssl.get());
    }
    const auto receive = [&](char* ABuffer, int ASize) {
        return ssl ? SSL_read(ssl.get(), ABuffer, ASize) : static_cast<int>(::recv(AConnection, ABuffer, ASize, 0));
    };
    // Plain sends loop over partial writes, and MSG_NOSIGNAL keeps a peer that has closed from
    // raising SIGPIPE.
    const auto send = [&](const char* AData, size_t ASize) {
        if (ssl) return SSL_write(ssl.get(), AData, static_cast<int>(ASize)) > 0;
        for (size_t sent = 0; sent < ASize;) {
            const ssize_t put = ::send(AConnection, AData + sent, ASize - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<size_t>(put);
        }
        return true;
    };

    // The head, then the body its Content-Length names; what a client that leaves early sent
    // is recorded as it is, and never handed to the handler.
    TRequest request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos ||
           request.Raw.size() < headEnd + 4 + ContentLength(request.Raw.substr(0, headEnd + 2))) {
        const int received = receive(buffer, sizeof buffer);
        // The client closed or the read failed, so what came so far stands.
        if (received <= 0) break;
        request.Raw.append(buffer, static_cast<size_t>(received));
        headEnd = request.Raw.find("\r\n\r\n");
    }
    const std::string head = headEnd == std::string::npos ? std::string() : request.Raw.substr(0, headEnd + 2);
    // The request is not whole when the client left before the head or the body was complete;
    // Method, Target, Authorization and Body then stay empty.
    const bool whole = !head.empty() && request.Raw.size() >= headEnd + 4 + ContentLength(head);
    if (whole) {
        const size_t methodEnd = head.find(' ');
        const size_t targetEnd = head.find(' ', methodEnd + 1);
        request.Method = head.substr(0, methodEnd);
        request.Target = head.substr(methodEnd + 1, targetEnd - methodEnd - 1);
        request.Authorization = HeaderValue(head, "Authorization");
        request.Body = request.Raw.substr(headEnd + 4, ContentLength(head));
    }
    std::string answer;
    THandler handler;
    std::chrono::milliseconds trickle{0};
    {
        std::lock_guard guard(FLock);
        // A connection that sent nothing, such as a port probe, leaves no entry.
        if (!request.Raw.empty()) FRequests.push_back(request.Raw);
        answer = FAnswer;
        handler = FHandler;
        trickle = FTrickle;
    }
    // The handler runs without FLock held, so it may call Requests or SetAnswer; an incomplete
    // request gets the empty answer and so no reply.
    if (handler) answer = whole ? handler(request) : std::string();
    if (answer.empty()) {
        // Reads and drops data until the client closes or the destructor's shutdown ends the read.
        while (receive(buffer, sizeof buffer) > 0) {
            // held open until the client gives up
        }
        return;
    }
    if (trickle.count() == 0) {
        send(answer.data(), answer.size());
    } else {
        // Ends when the client has gone (the send fails) or the server is stopped.
        for (const char byte : answer) {
            if (!send(&byte, 1)) return;
            std::this_thread::sleep_for(trickle);
            std::lock_guard guard(FLock);
            // FStopping is checked after each byte so the destructor's join does not wait out the
            // whole trickled answer.
            if (FStopping) return;
        }
    }
    // Sends TLS close_notify after the answer, before Serve closes the socket.
    if (ssl) SSL_shutdown(ssl.get());
}

}  // namespace testsupport
