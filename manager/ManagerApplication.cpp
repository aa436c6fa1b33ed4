#include "manager/ManagerApplication.h"

#include <exception>

#include "manager/MessageBoxes.h"

TManagerApplication::TManagerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("PlintharManager");
}

bool TManagerApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    bool result = false;
    RunGuarded([&] { result = QApplication::notify(AReceiver, AEvent); });
    return result;
}

void RunGuarded(const std::function<void()>& AHandler) {
    try {
        AHandler();
    } catch (const std::exception& e) {
        TMessageBoxes::ShowError(nullptr, e.what());
    } catch (...) {
        TMessageBoxes::ShowError(nullptr, "Unknown error");
    }
}
