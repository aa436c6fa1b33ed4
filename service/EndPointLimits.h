#pragma once
// The limits of one REST endpoint, each chosen so that one client cannot take the endpoint
// from the others. They are handed over when it starts and hold until it stops; tests lower
// them.

#include <chrono>
#include <cstddef>
#include <cstdint>

struct TEndPointLimits {
    // How long a connection may wait for the next request (or for the rest of one) before it is
    // closed.
    std::chrono::milliseconds IdleTimeout{std::chrono::seconds(60)};
    // How long a new connection may take for its TLS handshake and first request head together.
    std::chrono::milliseconds FirstHeadTimeout{std::chrono::seconds(10)};
    // How many connections are served at once. Each holds a thread and four descriptors. When
    // all places are taken, a new connection takes the place of the one that has waited longest
    // without work; when all are at work, it is closed.
    size_t MaxConnections = 512;
    // Request bodies above this size answer 413 without being read.
    uint64_t MaxBodySize = 64ull * 1024 * 1024;
    // How many bytes of request bodies are held at once across all connections, and how long a
    // body of announced length waits for room before it is answered 503.
    uint64_t MaxBodyBytesAtOnce = 256ull * 1024 * 1024;
    std::chrono::milliseconds BodyRoomWait{std::chrono::seconds(10)};

    // Reason phrases are cut to this many characters.
    static constexpr size_t MaxReasonLength = 1024;
};
