/*
 * Answers questions about the host and process through the C library: names from gethostname and
 * the resolver, the machine id file, the effective uid, heap use from mallinfo2, and the first
 * pattern match through glob. Lookups return a NameLookup holding an errno value or a resolver
 * EAI_ code with its text.
 */
#include "platform/HostIdentity.h"

#include "platform/SysError.h"
#include "platform/TextBytes.h"

#include <arpa/inet.h>
#include <glob.h>
#include <limits.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>

namespace plat {
namespace {

// Failed lookups keep an empty Name; Error holds the errno value and Message its text.
NameLookup SystemFailure(int error) { return {std::string(), error, SysErrorMessage(error)}; }

// getaddrinfo/getnameinfo report their own codes; EAI_SYSTEM means "see errno".
NameLookup ResolverFailure(int code) {
    // errno is read here, straight after the resolver call, before another call can change it.
    if (code == EAI_SYSTEM) {
        return SystemFailure(errno);
    }
    return {std::string(), code, gai_strerror(code)};
}

// "a[1]*.log" -> "a\[1]*.log": only "*" and "?" stay wildcards.
std::string EscapeAllButStarAndQuestionMark(std::string_view pattern) {
    std::string escaped;
    escaped.reserve(pattern.size());
    for (char c : pattern) {
        // An escaped '[' is no longer a bracket set, and an escaped '\' matches a real backslash
        // instead of escaping what follows.
        if (c == '[' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace

NameLookup HostName() {
    // HOST_NAME_MAX excludes the terminator; gethostname may not write one when
    // the name fills the buffer, so keep one byte spare.
    char name[HOST_NAME_MAX + 2] = {};
    // The array starts zeroed and its last byte is never written, so name is terminated in every
    // case.
    if (gethostname(name, sizeof name - 1) != 0) {
        return SystemFailure(errno);
    }
    return {name, 0, std::string()};
}

NameLookup CanonicalHostName(std::string_view host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int code = getaddrinfo(std::string(host).c_str(), nullptr, &hints, &found);
    if (code != 0) {
        return ResolverFailure(code);
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    // Success without a canonical name is still turned into a failure, EAI_NONAME.
    if (found->ai_canonname == nullptr) {
        return ResolverFailure(EAI_NONAME);
    }
    return {found->ai_canonname, 0, std::string()};
}

NameLookup ReverseLookupIPv4(uint32_t networkOrderAddress, bool nameRequired) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = networkOrderAddress;
    char host[NI_MAXHOST] = {};
    const int code = getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                                 nullptr, 0, nameRequired ? NI_NAMEREQD : 0);
    if (code != 0) {
        return ResolverFailure(code);
    }
    return {host, 0, std::string()};
}

uint32_t InetAddr(std::string_view dottedQuad) { return inet_addr(std::string(dottedQuad).c_str()); }

std::string MachineGuid(const std::string& path) {
    std::ifstream file(path);
    std::string id;
    // Only the first line counts; a missing or empty file gives an empty string.
    if (!file || !std::getline(file, id)) {
        return std::string();
    }
    if (id.size() != 32) {
        return std::string();
    }
    std::string guid;
    for (size_t i = 0; i < id.size(); ++i) {
        // Lowercasing first accepts upper-case digits and always writes lower case.
        const char c = AsciiLower(id[i]);
        if (HexDigitValue(c) < 0) {
            return std::string();
        }
        // Dashes before characters 8, 12, 16 and 20 give the 8-4-4-4-12 groups.
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            guid += '-';
        }
        guid += c;
    }
    return guid;
}

uint32_t EffectiveUserId() { return static_cast<uint32_t>(geteuid()); }

uint64_t AllocatedHeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

std::optional<PatternMatch> FindFirstMatch(std::string_view pattern) {
    glob_t found{};
    // GLOB_PERIOD lets a leading wildcard match names starting with '.'; without GLOB_NOSORT the
    // matches come sorted, so gl_pathv[0] is the first by name.
    const int code = glob(EscapeAllButStarAndQuestionMark(pattern).c_str(), GLOB_PERIOD, nullptr, &found);
    std::unique_ptr<glob_t, decltype(&globfree)> owner(&found, &globfree);
    if (code != 0 || found.gl_pathc == 0) {
        return std::nullopt;
    }
    PatternMatch match;
    match.Path = found.gl_pathv[0];
    // lstat: a link found by the search reports its own time, as a directory
    // listing does, and a dangling link is still an entry.
    struct stat facts {};
    if (lstat(match.Path.c_str(), &facts) != 0) {
        return std::nullopt;
    }
    // Nanoseconds are truncated: 1 s and 999500000 ns give 1999 ms.
    match.LastWriteTimeMs = static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1'000'000;
    return match;
}

}  // namespace plat
