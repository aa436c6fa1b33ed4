/*
 * Derives the folders the program keeps its state in from the environment and the user database,
 * anew on each call. MachineRoot chooses the root, SpecialFolderPath adds fixed subfolders and the
 * login name to it, and ProgramPath reads the running file's path from /proc.
 */
#include "platform/MachineRoot.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace plat {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The user database entry of the effective user: {login name, home folder}.
bool LookUpEffectiveUser(std::string& name, std::string& home) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when there is no fixed bound; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with found null when the uid has no entry, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    name = found->pw_name ? found->pw_name : "";
    home = found->pw_dir ? found->pw_dir : "";
    return !name.empty();
}

}  // namespace

std::string MachineRoot() {
    std::string root = Env("PLINTHAR_ROOT");
    if (!root.empty()) return WithoutTrailingSlashes(root);
    if (geteuid() == 0) return "/var/lib/plinthar";
    std::string data = Env("XDG_DATA_HOME");
    // The XDG rules ignore a relative XDG_DATA_HOME.
    if (data.empty() || data[0] != '/') {
        std::string home = Env("HOME");
        if (home.empty()) {
            std::string name;
            // The result is not checked: if the lookup fails too, home stays empty and the data
            // folder becomes "/.local/share".
            LookUpEffectiveUser(name, home);
        }
        data = WithoutTrailingSlashes(home) + "/.local/share";
    }
    return WithoutTrailingSlashes(data) + "/plinthar";
}

std::string UserName() {
    std::string name, home;
    if (LookUpEffectiveUser(name, home)) return name;
    // Effective uid 1001 without an entry gives "uid1001".
    return "uid" + std::to_string(geteuid());
}

std::string SpecialFolderPath(int csidl) {
    switch (csidl) {
        case CSIDL_COMMON_APPDATA: return MachineRoot() + "/ProgramData";
        case CSIDL_APPDATA: return MachineRoot() + "/Users/" + UserName() + "/AppData/Roaming";
        case CSIDL_LOCAL_APPDATA: return MachineRoot() + "/Users/" + UserName() + "/AppData/Local";
        case CSIDL_PERSONAL: return MachineRoot() + "/Users/" + UserName() + "/Documents";
        default: return {};
    }
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink writes no terminator and cuts a long path silently, so a result that fills the
        // buffer is read again with twice the room.
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProgramFolder() { return std::filesystem::path(ProgramPath()).parent_path().string(); }

}  // namespace plat
