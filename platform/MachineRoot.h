#pragma once
// Where the machine state of the stand-ins lives, and the shell folders under it.
//
//   PLINTHAR_ROOT=/tmp/r            -> MachineRoot() == "/tmp/r"
//   (unset, root)                   -> "/var/lib/plinthar"
//   (unset, other user)             -> "${XDG_DATA_HOME:-$HOME/.local/share}/plinthar"
//
//   SpecialFolderPath(CSIDL_COMMON_APPDATA) -> "<root>/ProgramData"
//   SpecialFolderPath(CSIDL_APPDATA)        -> "<root>/Users/<user>/AppData/Roaming"
//   SpecialFolderPath(CSIDL_LOCAL_APPDATA)  -> "<root>/Users/<user>/AppData/Local"
//   SpecialFolderPath(CSIDL_PERSONAL)       -> "<root>/Users/<user>/Documents"
//
// Nothing is created here; callers make the folders they need.
#include <string>

namespace plat {

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;

// The machine root, without a trailing slash (read from the environment on every call).
std::string MachineRoot();

// Login name of the effective user ("uid<n>" when the user database has no entry).
std::string UserName();

// The folder of one of the CSIDL_ constants above, without a trailing slash;
// an empty string for any other value.
std::string SpecialFolderPath(int csidl);

// Full path of this program's file (/proc/self/exe); empty when it cannot be read.
std::string ProgramPath();
// The folder of that file, where the program finds what ships beside it (index.html,
// Certs/, Log/): "/opt/plinthar/PlintharService" -> "/opt/plinthar"; empty with no path.
std::string ProgramFolder();

}  // namespace plat
