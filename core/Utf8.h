#pragma once
// Well-formed UTF-8, as the Unicode standard defines it: no stray or missing continuation
// bytes, no overlong forms, no UTF-16 surrogates, nothing beyond U+10FFFF.
//   Utf8SequenceLength("A", 0) == 1        Utf8SequenceLength("\xC3\xA9", 0) == 2
//   Utf8SequenceLength("\xE2\x82", 0) == 0 (cut short)
//   Utf8SequenceLength("\xC0\xAF", 0) == 0 (overlong)   "\xED\xA0\x80" (a surrogate) likewise
#include <cstddef>
#include <string_view>

// The length of the well-formed sequence that starts at AText[AIndex] (AIndex < size),
// 0 when the bytes there are none.
std::size_t Utf8SequenceLength(std::string_view AText, std::size_t AIndex);

bool IsValidUtf8(std::string_view AText);
