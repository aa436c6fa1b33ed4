#pragma once
// Replacing a file's whole content in one rename, durably.
//
//   ReplaceFileContent("/data/keep.xml", text)
//     -> 0: the bytes went to a file beside the old one ("keep.xml.new-<thread>"),
//        which was synced and then renamed over it with the old file's permissions
//     -> ENOSPC (or the errno of the first failing step): the old file is as it was
//        and the unfinished one is removed
#include <string>
#include <string_view>

namespace plat {

// 0, or the errno of the first step that failed (creating, writing, syncing, closing or
// renaming). The folder must exist.
int ReplaceFileContent(const std::string& path, std::string_view bytes);

}  // namespace plat
