/*
 * Reads a whole file into a string, byte for byte, with no newline translation.
 */
#include "support/FileText.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::string FileText(const std::filesystem::path& APath) {
    std::ifstream in(APath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testsupport
