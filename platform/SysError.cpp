#include "platform/SysError.h"

#include <cerrno>
#include <cstring>

namespace plat {

int LastError() { return errno; }

void SetLastError(int code) { errno = code; }

std::string SysErrorMessage(int code) {
    char buffer[256];
    // The GNU strerror_r returns either buffer or a static text; both outlive this call.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

}  // namespace plat
