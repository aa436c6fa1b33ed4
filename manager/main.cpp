// PlintharManager: the operator's console of the writer service.
#include <exception>

#include "manager/ManagerApplication.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerMain.h"

namespace {

int ProgramMain(int argc, char** argv) {
    // The settings file's path is known before anything can read it.
    SetupConfigFile();
    TManagerApplication application(argc, argv);
    try {
        TfmMain mainWindow;
        mainWindow.show();
        return TManagerApplication::exec();
    } catch (const std::exception& e) {
        // A settings file that cannot be read ends the program before its window shows.
        TMessageBoxes::ShowError(nullptr, e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
