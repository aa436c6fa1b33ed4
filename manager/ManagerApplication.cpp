#include "manager/ManagerApplication.h"

#include <exception>

#include "manager/MessageBoxes.h"

TManagerApplication::TManagerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("PlintharManager");
}

bool TManagerApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& e) {
        TMessageBoxes::ShowError(nullptr, e.what());
    } catch (...) {
        TMessageBoxes::ShowError(nullptr, "Unknown error");
    }
    return false;
}
