#pragma once
// The texts of a request and of an answer, as the endpoint reads and writes them: query
// items, basic credentials, method kinds and reason phrases. No socket in sight.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

std::string UpperCase(std::string AText);

// The reason phrase of a status line: the text in ISO-8859-1, control characters blanked, cut
// to AMaxLength characters. An error message may quote a whole body, and a status line of
// megabytes is one that clients cannot read.
std::string ReasonPhrase(std::string_view AText, size_t AMaxLength);

// Query items are decoded as forms send them: "a+b%3D1" => "a b=1"; a '%' not followed by
// two hexadecimal digits stays as it is. Empty items go: "?x&&y" => {"x", "y"}.
std::vector<std::string> SplitQuery(std::string_view AQuery);

struct TCredentials {
  std::string UserName;
  std::string Password;
};

// "Basic dTpw" => {"u", "p"}; nullopt for another scheme or malformed Base64. Credentials
// arrive as bytes; UTF-8 is taken as it is, anything else is read in the system's ANSI code
// page so that the user name can be logged.
std::optional<TCredentials> ParseBasicAuth(std::string_view AHeader);

// What a request's Transfer-Encoding fields (their values joined by ", ") ask of the server
// (RFC 9112, 6.1 and 6.3):
//   "chunked"          => Accepted
//   "gzip, chunked"    => Unsupported (501: a coding this server does not decode)
//   "chunked, identity", "xchunked", "chunked, chunked", "" => Malformed
//                         (400: the body's length cannot be told)
enum class TTransferCoding { Accepted, Unsupported, Malformed };
TTransferCoding CheckTransferCoding(std::string_view AFieldValues);

}  // namespace endpoint

namespace endpoint {

// The answer to one request before it is framed: status, reason phrase (empty: the standard
// one) and body text. A 401 carries the challenge and the server's own page instead.
struct TAnswer {
  unsigned Status = 200;
  std::string Reason;
  std::string Text;
};

}  // namespace endpoint
