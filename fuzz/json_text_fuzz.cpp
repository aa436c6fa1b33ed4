// The JSON text writer and reader on arbitrary input:
// - any bytes written as a JSON string give pure ASCII that reads back as
//   valid UTF-8 (bad bytes become U+FFFD), and the same text again once
//   valid;
// - any value that parses is written as text that parses to an equal value
//   and is written the same again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/JsonText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    const std::string_view bytes(reinterpret_cast<const char*>(AData), ASize);

    std::string literal;
    AppendJsonString(literal, bytes);
    for (const char c : literal)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7F) std::abort();
    const std::string decoded = ParseJsonText(literal).get<std::string>();
    std::string again;
    AppendJsonString(again, decoded);
    if (again != literal) std::abort();

    nlohmann::ordered_json value;
    try {
        value = ParseJsonText(bytes);
    } catch (const EJSONParseException&) {
        return 0;
    }
    const std::string text = WriteJsonText(value);
    const nlohmann::ordered_json reread = ParseJsonText(text);
    if (!(reread == value) || WriteJsonText(reread) != text) std::abort();
    (void)JsonValueText(value);
    return 0;
}
