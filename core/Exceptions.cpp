/*
 * Turns a captured exception into its message by rethrowing it and catching it by type.
 */
#include "core/Exceptions.h"

std::string ExceptionText(const std::exception_ptr& AError) {
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception of no known type";
    }
}
