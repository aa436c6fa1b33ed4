// The text and byte readers of the identity helpers on arbitrary input: each
// either answers or throws one of the system's own errors, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/Exceptions.h"
#include "core/Utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t reader = data[0];
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    try {
        switch (reader % 8) {
            case 0: TUtilities::ConvertIso8601StringToDateTime(text); break;
            case 1: TUtilities::ISOTimestampStringToDateTime(text); break;
            case 2: TUtilities::ISOTimestampStringToOffset(text); break;
            case 3: TUtilities::SIDToStr(bytes); break;
            case 4:
                // The length argument may promise more or fewer bytes than there are.
                TUtilities::BytesToSidString(bytes, static_cast<int8_t>(reader));
                TUtilities::ByteArrayToSidString(bytes, static_cast<int8_t>(reader));
                break;
            case 5: {
                std::istringstream stream{std::string(text)};
                TUtilities::StreamToSidString(stream);
                break;
            }
            case 6: {
                uint32_t address = 0;
                TUtilities::TryDottedQuadToUInt32(text, address);
                TUtilities::DottedQuadToUInt32(text);
                break;
            }
            default: {
                std::string rest(text);
                const std::string run = TUtilities::ExtractAlphaNumericStr(rest);
                if (run + rest != text) {
                    std::abort();
                }
                break;
            }
        }
    } catch (const Exception&) {
        // Bad input is reported with the system's own errors.
    }
    return 0;
}
