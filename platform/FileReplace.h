#pragma once
// Writing a file's bytes whole, and replacing a file's whole content in one rename, durably.
//
//   ReplaceFileContent("/data/keep.xml", text, 0600)
//     -> 0: the bytes went to a new file beside the old one ("keep.xml.new-Xq3v9a", made
//        with O_EXCL, so never through a link or into a file someone planted there), which
//        was given mode 0600 (whatever the umask), synced and renamed over the old name;
//        the folder was synced after the rename
//     -> ENOSPC (or the errno of the first failing step): the old file is as it was
//        and the unfinished one is removed (only a failed sync of the folder, after the
//        rename, is reported with the new content in place)
//
// The name is replaced, never followed: when it is a symbolic link, the link is replaced
// and its target stays as it was.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Writes all bytes at the descriptor's position, going on after a short write or EINTR.
// The number of bytes written: all of them, or fewer with errno set (ENOSPC when the
// system wrote nothing and gave no reason).
std::size_t WriteAll(int fd, std::string_view bytes);

// fsync of the folder that holds path ("." for a bare name), so that a rename or a new
// name in it is on the disk. False with errno set when it fails.
bool SyncFolderOf(const std::string& path);

// 0, or the errno of the first step that failed (creating, writing, syncing, closing or
// renaming). The folder must exist. The new content has exactly `mode`.
int ReplaceFileContent(const std::string& path, std::string_view bytes, mode_t mode);

}  // namespace plat
