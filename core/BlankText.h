#pragma once
// Blank text: nothing is left once every character of code 32 or below is trimmed from
// both ends. User names, paths and passwords are tested for blankness, not emptiness:
//   IsBlank("") == IsBlank(" \t\r\n") == true,  IsBlank(" a ") == false
#include <string_view>

inline bool IsBlank(std::string_view AText) {
  for (const char c : AText) {
    if (static_cast<unsigned char>(c) > 32) return false;
  }
  return true;
}
