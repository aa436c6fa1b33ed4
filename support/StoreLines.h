#pragma once
// An event-log store as a test reads it: complete lines only. A writer may be appending the
// last line while the test reads, and a store that a full disk refused may end in a torn tail
// until the writer's next pass cuts it, so a line without its line end is not there yet:
//
//   "{\"RecordNumber\":1}\n{\"RecordNumber\":2}\n{\"Record"  => {"{\"RecordNumber\":1}", "{\"RecordNumber\":2}"}
//
// Every test that reads a store reads it through here (e2e::ServiceProcess::Records among them).

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The complete lines of the file without their line ends, empty ones left out; none for a file
// that is not there.
std::vector<std::string> CompleteLines(const std::string& APath);

// How many of them there are, counted without keeping them.
size_t CompleteLineCount(const std::string& APath);

}  // namespace testsupport
