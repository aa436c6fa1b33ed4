#pragma once
// System error codes are errno values; their texts are strerror's.
#include <string>

namespace plat {

int LastError();
void SetLastError(int code);
// SysErrorMessage(ENOENT) -> "No such file or directory"
std::string SysErrorMessage(int code);

}  // namespace plat
