#pragma once
// Blank text: nothing is left once every character of code 32 or below is trimmed from
// both ends. User names, paths and passwords are tested for blankness, not emptiness:
//   IsBlank("") == IsBlank(" \t\r\n") == true,  IsBlank(" a ") == false
#include <algorithm>
#include <string>
#include <string_view>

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

// Below 32, and DEL.
inline bool IsControlCharacter(char AChar) {
  const auto u = static_cast<unsigned char>(AChar);
  return u < 32 || u == 127;
}

// Text that goes into a status line or a log line may come, in part, from a client (an error
// message quoting a body, a batch name, a user name). A CR or LF there would end the line early
// and let the client write headers or log lines of its own, so every control character becomes
// a blank:
//   BlankControls("bad\r\nSet-Cookie: x") == "bad  Set-Cookie: x"
inline std::string BlankControls(std::string AText) {
  std::replace_if(AText.begin(), AText.end(), IsControlCharacter, ' ');
  return AText;
}
