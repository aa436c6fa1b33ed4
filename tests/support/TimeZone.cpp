/*
 * Sets TZ for the object's life, then restores the old value or unsets it; tzset applies each
 * change.
 */
#include "tests/support/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

TTimeZone::TTimeZone(const char* AZone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", AZone, 1);
    tzset();
}

TTimeZone::~TTimeZone() {
    if (FOld)
        setenv("TZ", FOld->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace testsupport
