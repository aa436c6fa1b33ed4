#pragma once
// Moving a file to a new name, never over an existing one, durably.
//
//   MoveFileNoReplace("Log/svc.log", "Log/svc20240305140709.log")
//     -> true: the old name is gone, the new one exists, and both folders' entries
//        are on disk (fsync of the folder) before the call returns
//     -> false, errno EEXIST: a file of the new name exists; nothing changed
#include <string>

namespace plat {

// renameat2 with RENAME_NOREPLACE, then fsync of the target's folder (and of the
// source's, when it differs). False with errno set when the move failed; a failed
// folder sync after a successful move is also reported as false (EIO and the like).
bool MoveFileNoReplace(const std::string& from, const std::string& to);

}  // namespace plat
