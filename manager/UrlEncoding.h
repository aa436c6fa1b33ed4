#pragma once
// Percent-encoding of a name that travels as one piece of a request target:
//   "Nightly logon storm" => "Nightly%20logon%20storm"
//   "100%"                => "100%25"
//   "café"                => "caf%C3%A9"
// RFC 3986's unreserved characters (A-Z a-z 0-9 - . _ ~) and the sub-delimiters
// ! $ & ' ( ) * + , ; = with : and @ stay as they are; every other byte, "%"
// included, becomes %XX with upper-case hex digits.

#include <string>
#include <string_view>

std::string PercentEncodePathSegment(std::string_view AText);
