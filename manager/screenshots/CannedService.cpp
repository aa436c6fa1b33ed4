/*
 * Serves one fixed HTTP answer on a loopback port that the system picks. The constructor builds
 * the response with the body's length, listens, and starts a thread that accepts connections one
 * at a time. It answers each connection that sends data, then closes it. The destructor shuts the
 * listener, which makes accept fail and the thread return.
 */
#include "CannedService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TCannedService::TCannedService(std::string ABody)
    : FAnswer("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
              std::to_string(ABody.size()) + "\r\nConnection: close\r\n\r\n" + ABody) {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port left at zero lets bind pick a free one, and getsockname reads it back into address.
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 4) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (FListener >= 0) ::close(FListener);
        throw std::runtime_error("the canned service cannot listen on 127.0.0.1");
    }
    FPort = ntohs(address.sin_port);
    FThread = std::thread(&TCannedService::Serve, this);
}

TCannedService::~TCannedService() {
    // Wakes the blocked accept; the loop ends on its failure.
    ::shutdown(FListener, SHUT_RDWR);
    FThread.join();
    ::close(FListener);
}

void TCannedService::Serve() {
    for (;;) {
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        // The scenes' requests are small GETs: one read holds the whole request.
        char request[8192];
        // The answer is sent only if recv returned bytes, and MSG_NOSIGNAL keeps a peer that has
        // already closed from raising SIGPIPE.
        if (::recv(connection, request, sizeof request, 0) > 0)
            ::send(connection, FAnswer.data(), FAnswer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
}
