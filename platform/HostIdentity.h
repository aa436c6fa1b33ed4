#pragma once

// Who and where this process runs: the host's names, the machine id, the
// effective user id, the allocator's bytes in use, and the first file that a
// wildcard pattern names. The effective login name itself is UserName() of
// MachineRoot.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The answer of a name lookup: the name, or a non-zero error code with the
// system's text for it.
struct NameLookup {
    std::string Name;
    int Error = 0;
    std::string Message;

    bool Succeeded() const { return Error == 0; }
};

// The kernel's host name ("vm", "build7.example.org"); on failure the errno
// value and its text.
NameLookup HostName();

// The canonical name the resolver gives for `host` (getaddrinfo with
// AI_CANONNAME; /etc/hosts counts, so no DNS is needed for the machine's own
// name). On failure the resolver's EAI_* code and gai_strerror text, or errno
// and its text when the resolver reports a system error.
NameLookup CanonicalHostName(std::string_view host);

// The host name of an IPv4 address by reverse lookup (getnameinfo). With
// `nameRequired` an address without a name is an error instead of coming back
// as its dotted quad. `networkOrderAddress` is as inet_addr gives it.
NameLookup ReverseLookupIPv4(uint32_t networkOrderAddress, bool nameRequired);

// inet_addr: the dotted quad (also the short and hexadecimal forms the
// sockets library accepts, "127.1", "0x7f.1") as an address in network byte
// order; INADDR_NONE (0xFFFFFFFF) for text it cannot read.
uint32_t InetAddr(std::string_view dottedQuad);

inline constexpr const char* MachineIdFile = "/etc/machine-id";

// The 128-bit machine id of `path` (32 hexadecimal digits on one line)
// written as a GUID: "3d1219c7c4c5404aaa1f6d2a48adfda4" gives
// "3d1219c7-c4c5-404a-aa1f-6d2a48adfda4". Empty when the file cannot be read
// or holds anything else.
std::string MachineGuid(const std::string& path = MachineIdFile);

// The effective user id of the process.
uint32_t EffectiveUserId();

// Bytes the allocator has handed out and not taken back, over all arenas and
// the blocks it mapped on its own (mallinfo2). Under AddressSanitizer or
// ThreadSanitizer, whose allocators answer mallinfo2 with zeros, it is 0.
uint64_t AllocatedHeapBytes();

// The first entry (any kind: file, folder, link...) that `pattern` matches,
// in name order, and its last-write time in unix milliseconds (UTC). Only
// "*" and "?" are wildcards, as in the Windows file search: "[" and "\" stand
// for themselves. A "*" also matches names that begin with ".".
struct PatternMatch {
    std::string Path;
    int64_t LastWriteTimeMs = 0;
};
std::optional<PatternMatch> FindFirstMatch(std::string_view pattern);

}  // namespace plat
