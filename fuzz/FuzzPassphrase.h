#pragma once
// The fuzz targets encrypt and decrypt under a throw-away passphrase file, so
// they never make or read the machine's own.

#include <cstdlib>
#include <filesystem>
#include <fstream>

inline void UseFuzzPassphrase() {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "plinthar-fuzz-passphrase";
    std::ofstream(file, std::ios::binary) << "fuzz-passphrase-of-exactly-38-bytes!!!";
    ::setenv("PLINTHAR_PASSPHRASE_FILE", file.c_str(), 1);
}
