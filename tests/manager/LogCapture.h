#pragma once
// The console's shared logger at LOG_DEBUG with every line kept for the test,
// for the life of the object (the logger is made afresh and closed again):
//
//   manager_test::TLogCapture log;
//   ... drive a window ...
//   EXPECT_TRUE(log.Contains(" ERROR - PUT http://127.0.0.1:4200/Config"));

#include <memory>
#include <string>
#include <vector>

namespace manager_test {

class TLogCapture {
public:
    TLogCapture();
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // Every line logged so far, whole ("2026-Dec-16 10:58:17.250 [0x...] INFO  - text").
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& AText) const;

private:
    struct TSink;
    std::shared_ptr<TSink> FSink;
};

}  // namespace manager_test
