#pragma once
// The limits of one REST endpoint, each chosen so that one client cannot take the endpoint
// from the others. They are handed over when it starts and hold until it stops; tests lower
// them.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "service/FailedCredentialLog.h"

struct TEndPointLimits {
    // How long a connection may wait for the next request (or for the rest of one) before it is
    // closed.
    std::chrono::milliseconds IdleTimeout{std::chrono::seconds(60)};
    // How long a new connection may take for its TLS handshake and first request head together.
    std::chrono::milliseconds FirstHeadTimeout{std::chrono::seconds(10)};
    // How many connections are served at once. Each holds a thread and four descriptors. When
    // all places are taken, a new connection takes the place of the one that has waited longest
    // without work (see MinBodyRate for a body that trickles in); when all are at work, it is
    // closed.
    size_t MaxConnections = 512;
    // A body that arrives slower than this is no work: the connection reading it can give its
    // place to a new one. Each body has BodyRateGrace from its start before it counts, and each
    // byte buys 1/MinBodyRate s more, but no more than BodyRateWindow ahead of now, so bytes
    // sent early do not pay for a long silence later. Bytes per second.
    uint64_t MinBodyRate = 1024;
    std::chrono::milliseconds BodyRateGrace{std::chrono::seconds(2)};
    std::chrono::milliseconds BodyRateWindow{std::chrono::seconds(10)};
    // What a connection holds of what it has received and not yet parsed: a request head within
    // the header limit, a chunk-size line, the start of a pipelined request. A line that does
    // not fit (a chunk-size line with a huge extension, say) answers 400.
    size_t MaxReadBuffer = 64 * 1024;
    // After an answer that refuses a request whose body was not read (413, 401, 503, 400), the
    // connection shuts its sending side and reads and drops what the client still sends, for
    // at most this long and this much, before it closes: closing with bytes unread would reset
    // the connection, and the client would lose the answer.
    std::chrono::milliseconds LingerTime{std::chrono::seconds(5)};
    uint64_t LingerBytes = 64ull * 1024 * 1024;
    // Request bodies above this size answer 413 without being read.
    uint64_t MaxBodySize = 64ull * 1024 * 1024;
    // How many bytes of request bodies are held at once across all connections, and how long a
    // body of announced length waits for room before it is answered 503.
    uint64_t MaxBodyBytesAtOnce = 256ull * 1024 * 1024;
    std::chrono::milliseconds BodyRoomWait{std::chrono::seconds(10)};
    // How often the listener tells the counts of the failed-credential log's ended intervals.
    std::chrono::milliseconds SweepInterval{TFailedCredentialLog::Interval};

    // Reason phrases are cut to this many characters.
    static constexpr size_t MaxReasonLength = 1024;
};
