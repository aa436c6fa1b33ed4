#pragma once
// Blank text: nothing is left once every character of code 32 or below is trimmed from
// both ends. User names, paths and passwords are tested for blankness, not emptiness:
//   IsBlank("") == IsBlank(" \t\r\n") == true,  IsBlank(" a ") == false
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/TextBytes.h"

inline bool IsBlank(std::string_view AText) {
    for (const char c : AText) {
        if (static_cast<unsigned char>(c) > 32) return false;
    }
    return true;
}

// The text without those characters at either end, as typed entries are taken:
//   TrimBlanks(" \tCritical\r\n") == "Critical",  TrimBlanks(" a b ") == "a b"
inline std::string_view TrimBlanks(std::string_view AText) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!AText.empty() && blank(AText.front())) AText.remove_prefix(1);
    while (!AText.empty() && blank(AText.back())) AText.remove_suffix(1);
    return AText;
}

// Text that goes into a status line or a log line may come, in part, from a client (an error
// message quoting a body, a batch name, a user name). A CR or LF there would end the line early
// and let the client write headers or log lines of its own, and readers that take NEL (U+0085)
// or U+2028 for a line break see the same (U+202E turns what follows around); so every control
// character of UTF-8 text (plat::ControlCharacterLength: C0, DEL, C1, the line and paragraph
// separators and the bidirectional controls) becomes one blank:
//   BlankControls("bad\r\nSet-Cookie: x") == "bad  Set-Cookie: x"
//   BlankControls("a\xC2\x85" "b")          == "a b"
inline void AppendBlankingControls(std::string& AOut, std::string_view AText) {
    for (size_t i = 0; i < AText.size(); ++i) {
        const size_t control = plat::ControlCharacterLength(AText, i);
        if (control != 0) {
            AOut += ' ';
            i += control - 1;
        } else {
            AOut += AText[i];
        }
    }
}

inline std::string BlankControls(std::string_view AText) {
    std::string out;
    out.reserve(AText.size());
    AppendBlankingControls(out, AText);
    return out;
}
