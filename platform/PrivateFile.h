#pragma once
// A small file of secret bytes that only its owner may read (mode 0600), made once by
// whichever process comes first and read back by all.
//
//   CreatePrivateFileOnce("/var/lib/x/key", bytes)
//     -> 0: the file holds these bytes, or another process made it first and it holds
//        that process's bytes (never a mix, never a half-written file)
//   ReadFileStart("/var/lib/x/key", buffer, count) -> 0, count = bytes read (at most
//        buffer.size()); ENOENT when there is no such file
//
// Functions return 0 or an errno value (ENOENT, EACCES, ...).
#include <cstddef>
#include <span>
#include <string>

namespace plat {

// Makes the folder when missing; the bytes go to a private temporary file (mkstemp:
// O_EXCL, mode 0600) that is synced and then linked to the name, so that a concurrent
// start's file wins whole (EEXIST from the link counts as success).
int CreatePrivateFileOnce(const std::string& path, std::span<const unsigned char> bytes);

// Reads from the start of the file until buffer is full or the file ends.
int ReadFileStart(const std::string& path, std::span<unsigned char> buffer, std::size_t& count);

}  // namespace plat
