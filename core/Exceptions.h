#pragma once
// The run-time errors the system raises. what() is exactly the message that
// callers log or send back (a REST 500 reason phrase, a FATAL log line), so the
// message is never decorated.

#include <exception>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& AMessage) : std::runtime_error(AMessage) {}
    std::string Message() const { return what(); }
};

// Text that is not what it should be: a bad integer, an impossible date, a
// format that does not match its arguments.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EArgumentOutOfRangeException : public Exception {
public:
    using Exception::Exception;
};

class EInvalidCast : public Exception {
public:
    using Exception::Exception;
};

// A registry value that cannot be read or written as asked.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// An operating-system call failed; ErrorCode() is the system error code (errno).
class EOSError : public Exception {
public:
    EOSError(int AErrorCode, const std::string& AMessage) : Exception(AMessage), FErrorCode(AErrorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// A file that cannot be opened, created, read or written.
class EFileStreamError : public Exception {
public:
    using Exception::Exception;
};

// What an exception says: what() of a std::exception, else "an exception of no known type".
std::string ExceptionText(const std::exception_ptr& AError);
