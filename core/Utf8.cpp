/*
 * Checks that bytes are well-formed UTF-8. Utf8SequenceLength judges the one sequence at an index
 * from its lead byte, the allowed range of its second byte and the continuation bytes after it.
 * IsValidUtf8 walks the text by those lengths and fails at the first zero.
 */
#include "core/Utf8.h"

std::size_t Utf8SequenceLength(std::string_view AText, std::size_t AIndex) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(AText[i]); };
  const unsigned char lead = byte(AIndex);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // Leads C0 and C1 could only encode code points below 0x80, which is overlong, so two-byte leads
  // start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (AIndex + length > AText.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(AIndex + k);
    if (k == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

bool IsValidUtf8(std::string_view AText) {
  for (std::size_t i = 0; i < AText.size();) {
    const std::size_t length = Utf8SequenceLength(AText, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
