// Writes the service program's message table to the file named on the command
// line, for the build to embed in the program:
//   GenerateMessageTable build/service/MessageTable.bin
#include <cstdio>
#include <fstream>

#include "service/MessageTable.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string table = BuildMessageTable();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
