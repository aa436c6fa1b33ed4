/*
 * Finds one named section of an ELF file by reading the identification bytes, the file header,
 * then section headers one at a time through FileReader, which bounds every read by the file's
 * size. ElfLayout decodes fields of either class and byte order, so offsets built from its word
 * width serve 32- and 64-bit files alike. The section-name table is loaded once and each header's
 * name offset looked up in it; the first match returns its bytes, and any failed read or oversize
 * value returns nothing.
 */
#include "platform/ElfSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// An open file read by absolute offsets, every read checked against the file's size,
// so that a truncated or hostile file can only make us answer "nothing".
class FileReader {
public:
    explicit FileReader(const std::string& path) : mFd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat facts {};
        // mSize stays 0 for a file that did not open, fails fstat or is not regular, so every Read
        // of it fails.
        if (mFd >= 0 && fstat(mFd, &facts) == 0 && S_ISREG(facts.st_mode)) mSize = static_cast<uint64_t>(facts.st_size);
    }
    ~FileReader() {
        if (mFd >= 0) close(mFd);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool Read(uint64_t offset, void* into, uint64_t length) const {
        // Checking length against mSize - offset, after offset itself, keeps offset + length from
        // overflowing: offset 10 with length UINT64_MAX on a 100-byte file fails instead of
        // wrapping.
        if (mFd < 0 || offset > mSize || length > mSize - offset) return false;
        auto* bytes = static_cast<char*>(into);
        while (length > 0) {
            ssize_t n = pread(mFd, bytes, length, static_cast<off_t>(offset));
            if (n <= 0) return false;
            bytes += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int mFd;
    uint64_t mSize = 0;
};

// The fields of ELF headers we need, in either class (32/64 bit) and byte order.
class ElfLayout {
public:
    ElfLayout(bool is64, bool bigEndian) : mIs64(is64), mBig(bigEndian) {}

    // Assembles width bytes most significant first: little-endian bytes 0x34 0x12 at width 2 are
    // read at index 1 then 0, giving 0x1234.
    uint64_t Field(const unsigned char* at, int width) const {
        uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            int index = mBig ? i : width - 1 - i;
            value = (value << 8) | at[index];
        }
        return value;
    }
    // An address-sized field (Elf32_Off / Elf64_Off and the like).
    int Word() const { return mIs64 ? 8 : 4; }
    uint64_t HeaderSize() const { return mIs64 ? 64 : 52; }
    uint64_t SectionHeaderSize() const { return mIs64 ? 64 : 40; }

    struct Section {
        uint32_t Name;
        uint32_t Type;
        uint64_t Offset;
        uint64_t Size;
        uint32_t Link;
    };
    Section ReadSection(const unsigned char* at) const {
        Section s{};
        s.Name = static_cast<uint32_t>(Field(at, 4));
        s.Type = static_cast<uint32_t>(Field(at + 4, 4));
        if (mIs64) {
            s.Offset = Field(at + 24, 8);
            s.Size = Field(at + 32, 8);
            s.Link = static_cast<uint32_t>(Field(at + 40, 4));
        } else {
            s.Offset = Field(at + 16, 4);
            s.Size = Field(at + 20, 4);
            s.Link = static_cast<uint32_t>(Field(at + 24, 4));
        }
        return s;
    }

private:
    bool mIs64;
    bool mBig;
};

constexpr uint32_t SHT_NOBITS_ = 8;
constexpr uint16_t SHN_XINDEX_ = 0xFFFF;
constexpr uint64_t MaxSections = 1u << 20;  // far beyond any real program
constexpr uint64_t MaxNameTable = 64u << 20;
constexpr uint64_t MaxSectionSize = 64u << 20;

}  // namespace

std::optional<std::string> ReadElfSection(const std::string& APath, std::string_view ASectionName) {
    FileReader file(APath);
    unsigned char ident[16];
    if (!file.Read(0, ident, sizeof ident) || std::memcmp(ident,
                                                          "\x7f"
                                                          "ELF",
                                                          4) != 0)
        return std::nullopt;
    // ident[4] is the class (1 for 32-bit, 2 for 64-bit) and ident[5] the data encoding (1
    // little-endian, 2 big-endian); any other value is refused.
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    const ElfLayout elf(ident[4] == 2, ident[5] == 2);

    unsigned char header[64];
    if (!file.Read(0, header, elf.HeaderSize())) return std::nullopt;
    const int w = elf.Word();
    // e_shoff follows e_type, e_machine, e_version, e_entry, e_phoff.
    const uint64_t shoff = elf.Field(header + 24 + 2 * w, w);
    // After the 4-byte e_flags come e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum and
    // e_shstrndx, 2 bytes each, hence offsets 6, 8 and 10.
    const unsigned char* rest = header + 24 + 3 * w + 4;  // after e_flags
    const uint64_t shentsize = elf.Field(rest + 6, 2);
    uint64_t shnum = elf.Field(rest + 8, 2);
    uint64_t shstrndx = elf.Field(rest + 10, 2);
    // An entry smaller than the layout's header size would let ReadSection read past the entry
    // buffer.
    if (shoff == 0 || shentsize < elf.SectionHeaderSize()) return std::nullopt;

    std::vector<unsigned char> entry(shentsize);
    auto section = [&](uint64_t index) -> std::optional<ElfLayout::Section> {
        if (!file.Read(shoff + index * shentsize, entry.data(), shentsize)) return std::nullopt;
        return elf.ReadSection(entry.data());
    };
    // Files with very many sections keep the real counts in section 0.
    if (shnum == 0 || shstrndx == SHN_XINDEX_) {
        auto first = section(0);
        if (!first) return std::nullopt;
        if (shnum == 0) shnum = first->Size;
        if (shstrndx == SHN_XINDEX_) shstrndx = first->Link;
    }
    if (shnum > MaxSections || shstrndx >= shnum) return std::nullopt;

    auto names = section(shstrndx);
    if (!names || names->Size == 0 || names->Size > MaxNameTable) return std::nullopt;
    // A zero byte past the table ends the last name even when the file's table lacks one, so a
    // view at any offset below Size stops inside the vector.
    std::vector<char> nameTable(names->Size + 1, '\0');
    if (!file.Read(names->Offset, nameTable.data(), names->Size)) return std::nullopt;

    for (uint64_t i = 1; i < shnum; ++i) {
        auto s = section(i);
        if (!s) return std::nullopt;
        if (s->Name >= names->Size || std::string_view(nameTable.data() + s->Name) != ASectionName) continue;
        // An SHT_NOBITS section occupies no file bytes, so a match yields an empty string without
        // reading at its Offset.
        if (s->Type == SHT_NOBITS_) return std::string();
        if (s->Size > MaxSectionSize) return std::nullopt;
        std::string bytes(s->Size, '\0');
        if (!file.Read(s->Offset, bytes.data(), bytes.size())) return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

}  // namespace plat
