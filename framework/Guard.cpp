/*
 * Routes exceptions that Guard catches to the application object's handling, or logs them when
 * there is none.
 */
#include "framework/Guard.h"

#include "framework/Application.h"

#include <QtGlobal>

namespace framework {

void PassToApplication(std::exception_ptr error) noexcept {
    if (Application != nullptr) {
        Application->HandleException(error);
        return;
    }
    // Rethrowing recovers the exception's type, so a std::exception's message can be logged.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        qCritical("Unhandled exception: %s", exception.what());
    } catch (...) {
        qCritical("Unhandled exception");
    }
}

}  // namespace framework
