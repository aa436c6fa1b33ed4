/*
 * Moves a file without overwriting through renameat2, then makes the changed folder entries
 * durable with SyncFolderOf.
 */
#include "platform/FileMove.h"

#include <fcntl.h>
#include <stdio.h>

#include <filesystem>

#include "platform/FileReplace.h"

namespace plat {

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return false;
    if (!SyncFolderOf(to)) return false;
    const auto folderOf = [](const std::string& APath) { return std::filesystem::path(APath).parent_path(); };
    // Comparing parent paths skips a second fsync when both names share a folder.
    return folderOf(from) == folderOf(to) || SyncFolderOf(from);
}

}  // namespace plat
