// Hive files may be edited by hand, so reading one must never crash, whatever it reads
// must write out as a text that reads back to the same text, and whatever it refuses it
// refuses with the line that stops it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/RegistryHive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    plat::detail::RegistryHive hive("HKEY_LOCAL_MACHINE");
    std::string error;
    if (!hive.Parse(text, &error) && error.rfind("line ", 0) != 0) std::abort();
    if (error.empty()) {
        const std::string written = hive.Serialize();
        plat::detail::RegistryHive again("HKEY_LOCAL_MACHINE");
        if (!again.Parse(written) || again.Serialize() != written) std::abort();
    }
    // The code-page conversions take the same bytes as untrusted text.
    if (plat::Utf8ToUtf16(plat::Utf16ToUtf8(plat::Utf8ToUtf16(text))) != plat::Utf8ToUtf16(text)) std::abort();
    if (plat::Utf8ToAnsi(plat::AnsiToUtf8(text)) != text) std::abort();
    return 0;
}
