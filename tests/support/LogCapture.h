#pragma once
// The shared logger at LOG_DEBUG with every line kept in memory for the test, for the life of
// the object (the logger is made afresh and closed again):
//
//   testsupport::TLogCapture log;
//   ... drive a window or an endpoint ...
//   EXPECT_TRUE(log.Contains(" ERROR - PUT http://127.0.0.1:4200/Config"));   // a part of a line
//   EXPECT_TRUE(log.WaitFor(testsupport::kInfo, "Batch B sent. Not set to repeat."));  // a line's end
//
// Lines() and everything that reads them first hand over what the logger still queues, so a
// line logged just before is there.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The level tags as a line shows them before its text ("... [0x1a2b] INFO  - text").
inline const std::string kInfo = "INFO  - ";
inline const std::string kDebug = "DEBUG - ";
inline const std::string kError = "ERROR - ";
inline const std::string kFatal = "FATAL - ";

class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Every line logged so far, whole ("2026-Dec-16 10:58:17.250 [0x...] INFO  - text").
    std::vector<std::string> Lines() const;
    // Forgets the lines so far.
    void Clear();

    // Whether a line so far contains APart.
    bool Contains(const std::string& APart) const;
    // Waits up to ATimeout until a line contains APart (for texts with a varying piece, such as
    // a duration).
    bool WaitFor(const std::string& APart, std::chrono::milliseconds ATimeout = std::chrono::seconds(20)) const;

    // The lines that end with ALevelTag and AText, e.g. Count(kInfo, "Batch B sent.").
    int Count(const std::string& ALevelTag, const std::string& AText) const;
    // Waits up to ASeconds until at least ATimes lines end with ALevelTag and AText.
    bool WaitFor(const std::string& ALevelTag, const std::string& AText, int ATimes = 1, int ASeconds = 20) const;

private:
    struct TSink;
    std::shared_ptr<TSink> FSink;
};

}  // namespace testsupport
