#pragma once
// The limits of one REST endpoint, each chosen so that one client cannot take the endpoint
// from the others. The endpoint is made with them and holds to them until it goes: its
// listener and connections, its routes, the failed-credential log, and what the routes hand
// them to (the batch list, the batch-name check, the message-set reader). Tests lower them.
// The README's table of endpoint limits names each member with its default, and a test reads
// it back.

#include <chrono>
#include <cstddef>
#include <cstdint>

struct TEndPointLimits {
    // ---- connections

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
    // MaxHeaderBytes, a chunk-size line, the start of a pipelined request. A line that does not
    // fit (a chunk-size line with a huge extension, say) answers 400.
    size_t MaxReadBuffer = 64 * 1024;
    // The request parser's header limit, counted as the parser counts it: the request line, then
    // what it holds of the head unparsed (see the README). A head past it answers 431 and the
    // connection closes.
    uint32_t MaxHeaderBytes = 8 * 1024;
    // After an answer that refuses a request whose body was not read (413, 401, 503, 400), the
    // connection shuts its sending side and reads and drops what the client still sends, for
    // at most this long and this much, before it closes: closing with bytes unread would reset
    // the connection, and the client would lose the answer.
    std::chrono::milliseconds LingerTime{std::chrono::seconds(5)};
    uint64_t LingerBytes = 64ull * 1024 * 1024;

    // ---- request bodies as sent

    // Request bodies above this size answer 413 without being read.
    uint64_t MaxBodySize = 64ull * 1024 * 1024;
    // How many bytes of request bodies are held at once across all connections, and how long a
    // body of announced length waits for room before it is answered 503.
    uint64_t MaxBodyBytesAtOnce = 256ull * 1024 * 1024;
    std::chrono::milliseconds BodyRoomWait{std::chrono::seconds(10)};

    // ---- request bodies once read

    // What a body costs once read (its messages, one copy for each key a message names, or the
    // document of a configuration or batch, estimated) is bounded per body and across all
    // bodies at once, like the bodies' own bytes: a body past the first bound is refused with
    // 500, one that finds no room under the second with 503, each before it changes anything.
    uint64_t MaxParsedBodyBytes = 256ull * 1024 * 1024;
    uint64_t MaxParsedBytesAtOnce = 512ull * 1024 * 1024;
    // Arrays and objects in a JSON body nest at most this deep (500 beyond). The JSON readers'
    // own bound (core/JsonText.h), which every reader of the model holds to.
    static const size_t MaxJsonDepth;
    // A message of a set may name at most this many keys in "sendTo" (the service runs at most
    // 1,000 event sources); a set with one that names more is refused with 500.
    size_t MaxKeysPerMessage = 1000;
    // How long a message set waits for every writer it names to have room for its part (and for
    // a configured writer that a reconfiguration is bringing back), before it answers 503.
    std::chrono::milliseconds MessageSetWait{std::chrono::seconds(10)};

    // ---- batches (PUT and DELETE batch)

    // The most batches that run at once: each player takes a thread and DescriptorsPerBatch
    // event descriptors, and the REST interface and the writers must keep theirs.
    size_t MaxBatches = 256;
    // And never so many that the service's own work runs out of descriptors: a batch starts
    // only when, after its own, the descriptors left under the soft limit cover the reserve,
    // ReservePerWriter for each configured writer (its channel's store and record-number
    // file, which the writers of one channel share, and the hive file while opening its
    // source reads it again after another process changed it, beyond the events it holds
    // already) and ReserveForService for the log file and its rotation, the configuration
    // and registry files, and fourteen REST connections of four descriptors each. Under a
    // limit of 256 with one writer that is about 50 batches; under 65,536 MaxBatches comes
    // first.
    size_t DescriptorsPerBatch = 3;
    size_t ReservePerWriter = 2;
    size_t ReserveForService = 64;
    // The longest batch name, in bytes of UTF-8: long enough for any name the console's batch
    // dialog takes (200 characters of up to four bytes each); percent-encoded in full (three
    // bytes a byte) it stays under MaxHeaderBytes, so DELETE batch/<name> can always name it.
    size_t MaxBatchNameBytes = 1024;

    // ---- failed credential checks

    // The error lines of failed credential checks: at most FailedCredentialLines per remote
    // address in each FailedCredentialInterval, the rest counted and told in one line; only
    // FailedCredentialAddresses addresses are told apart, the others share one count.
    int FailedCredentialLines = 10;
    std::chrono::milliseconds FailedCredentialInterval{std::chrono::seconds(30)};
    size_t FailedCredentialAddresses = 1024;
    // How often the listener tells the counts of the failed-credential log's ended intervals.
    std::chrono::milliseconds SweepInterval{FailedCredentialInterval};

    // ---- answers and configurations

    // Reason phrases are cut to this many characters.
    static constexpr size_t MaxReasonLength = 1024;
    // The most a certificate, key or root-certificate file may hold, checked before it is read,
    // when PUT config checks a configuration and when the endpoint starts. The TLS unit's own
    // bound (service/EndPointTls.h).
    static const size_t MaxTlsFileBytes;
};
