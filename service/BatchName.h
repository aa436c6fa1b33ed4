#pragma once
// How the DELETE route names a running batch: by the third piece of its target path,
// batch/<name>. A client percent-encodes what a target cannot carry; the route compares
// the name exactly as sent first and, when no running batch has it, the decoded name:
//
//   sent            decoded     stops the batch named
//   Nightly         Nightly     "Nightly"
//   My%20batch      My batch    "My%20batch" when one runs, else "My batch"
//   100%            100%        "100%" (a "%" without two hex digits stays as it is)
//   a%00b           (none)      only "a%00b": a decoded control character names nothing
//
// PUT /batch refuses every name that such a target could not carry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Why DELETE batch/<name> could not name a batch of this name ("/", "?" or "#", a control
// character, more than AMaxBytes: the endpoint's MaxBatchNameBytes), or nothing when it can.
std::optional<std::string> BatchNameRefusal(std::string_view AName, size_t AMaxBytes);

// AName with every valid %XX triplet decoded; nothing when the result is not valid UTF-8
// or holds a control character (plat::HoldsControlCharacter: C0, DEL, C1, U+2028, U+2029
// and the bidirectional controls, all of which a log viewer would act on).
std::optional<std::string> PercentDecodedBatchName(std::string_view AName);
