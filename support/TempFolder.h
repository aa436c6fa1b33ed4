#pragma once
// Fresh folders under the system's temporary folder for tests and the screenshot program,
// either removed with the object or kept until the process ends:
//
//   testsupport::TTempFolder scratch("plinthar-move");   // "/tmp/plinthar-move-Ab12Cd"
//   WriteFile(scratch / "a.txt", "...");                 // "/tmp/plinthar-move-Ab12Cd/a.txt"
//
//   const std::string folder = testsupport::MakeTestFolder("plinthar-cfg");  // until exit

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// A fresh empty folder named APrefix and six random characters, removed with everything in
// it when the object goes. Throws std::runtime_error when the folder cannot be made.
class TTempFolder {
public:
    explicit TTempFolder(std::string_view APrefix = "plinthar-test");
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The path of AName inside the folder, as text.
    std::string operator/(const std::string& AName) const { return (FPath / AName).string(); }

private:
    std::filesystem::path FPath;
};

// A fresh empty folder as TTempFolder makes it, removed when the process that made it ends,
// also through std::exit in a death test's child; a forked child leaves its parent's alone.
std::string MakeTestFolder(std::string_view APrefix);

}  // namespace testsupport
