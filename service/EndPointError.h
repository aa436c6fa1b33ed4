#pragma once
// The one error a REST handler raises to choose its answer's status.

#include <string>

#include "core/Exceptions.h"

// An error a handler answers with a status of its own instead of 500 (503: the service is too
// busy now, try again later; 415: a body in a charset that is not read); what() is the reason
// phrase's message.
class EStatusError : public Exception {
public:
    EStatusError(unsigned AStatus, const std::string& AMessage) : Exception(AMessage), FStatus(AStatus) {}
    unsigned Status() const { return FStatus; }

private:
    unsigned FStatus;
};
