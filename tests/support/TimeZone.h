#pragma once
// The process's time zone for one scope, for tests of local date-times:
//
//   testsupport::TTimeZone berlin("Europe/Berlin");   // TZ and tzset() until the scope ends

#include <optional>
#include <string>

namespace testsupport {

class TTimeZone {
public:
    explicit TTimeZone(const char* AZone);
    ~TTimeZone();
    TTimeZone(const TTimeZone&) = delete;
    TTimeZone& operator=(const TTimeZone&) = delete;

private:
    std::optional<std::string> FOld;
};

}  // namespace testsupport
