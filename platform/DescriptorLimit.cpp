/*
 * Reads and raises the process's RLIMIT_NOFILE soft limit and counts open descriptors by listing
 * /proc/self/fd; each function answers 0 when the call it depends on fails.
 */
#include "platform/DescriptorLimit.h"

#include <dirent.h>
#include <sys/resource.h>

namespace plat {

size_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        // Both limits are set to the hard limit; on refusal the old soft limit is returned.
        const rlimit raised{limit.rlim_max, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<size_t>(limit.rlim_cur);
}

size_t DescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return static_cast<size_t>(limit.rlim_cur);
}

size_t OpenDescriptorCount() {
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) return 0;
    size_t count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(folder);
    return count > 0 ? count - 1 : 0;  // the folder's own descriptor
}

}  // namespace plat
