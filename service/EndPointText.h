#pragma once
// The texts of a request and of an answer, as the endpoint reads and writes them: query
// items, basic credentials, method kinds and reason phrases. No socket in sight.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace endpoint {

// The reason phrase of a status line: the text in ISO-8859-1, control characters blanked, cut
// to AMaxLength characters. An error message may quote a whole body, and a status line of
// megabytes is one that clients cannot read.
std::string ReasonPhrase(std::string_view AText, size_t AMaxLength);

// The origin form of a request target (RFC 9112, 3.2): an absolute-form target, as proxies
// and some clients send it, is cut to its path and query; any other comes back as it is.
//   "http://127.0.0.1:4200/config?x" => "/config?x"    "HTTPS://h" => "/"    "http://h?x" => "/?x"
//   "/config", "index", "*" => themselves
std::string OriginFormOf(std::string_view ATarget);

// Query items are decoded as forms send them: "a+b%3D1" => "a b=1"; a '%' not followed by
// two hexadecimal digits stays as it is. Empty items go: "?x&&y" => {"x", "y"}.
std::vector<std::string> SplitQuery(std::string_view AQuery);

// The charset parameter of a Content-Type field, in lower case; empty when none is named.
// Parameters are read as RFC 9110 (5.6.6) has them: ";" and optional blanks between them, names
// in any case, each value a token or a quoted string with backslash escapes, so a ';' in quotes
// ends nothing. A parameter that breaks the rule is skipped; the first charset counts.
//   "application/json; Charset=\"UTF-8\""                      => "utf-8"
//   "application/json; foo=\"x;charset=latin1\"; charset=utf-8" => "utf-8"
std::string ContentTypeCharset(std::string_view AContentType);

// The text of a request body, as UTF-8, from its bytes and its Content-Type field (empty when
// the request has none). The bytes are taken, not copied: a body may be 64 MiB.
//   a charset named in the field      read in it: "utf-8" (or "utf8"); "windows-1252",
//                                     "iso-8859-1" and "us-ascii" (with their usual aliases)
//                                     in Windows-1252
//   a UTF-8 byte-order mark           UTF-8, whatever the field names; the mark is dropped
//   neither                           UTF-8 when the bytes are well-formed UTF-8, else
//                                     Windows-1252: "Gr\xC3\xBC\xC3\x9Fe" and "Gr\xFC\xDFe" both
//                                     read "Grüße"
// Bytes that are not UTF-8 in a body declared UTF-8 read as U+FFFD each. Any other charset
// throws EStatusError 415: its text would be read as something it does not say.
std::string TakeBodyText(std::string&& ABytes, std::string_view AContentType);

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
// one), body text and its media type. A 401 carries the challenge and the server's own page
// instead.
struct TAnswer {
    unsigned Status = 200;
    std::string Reason;
    std::string Text;
    std::string MediaType = "text/html";
};

}  // namespace endpoint
