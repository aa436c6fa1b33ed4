// Renders every window and dialog of the console offscreen into PNG files:
//   PlintharScreenshots <folder> [scene-name-part]
// It runs in a machine root and with a passphrase of its own, so it touches no
// real settings.
#include "Screenshots.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "manager/ManagerApplication.h"
#include "manager/MessageBoxes.h"
#include "support/TempFolder.h"

namespace {

std::map<std::string, TSceneProc>& Scenes() {
    static std::map<std::string, TSceneProc> scenes;
    return scenes;
}

// Makes ARoot the machine root, with a passphrase file of its own.
void UseScratchRoot(const std::filesystem::path& ARoot) {
    ::setenv("PLINTHAR_ROOT", ARoot.c_str(), 1);
    const std::string passphrase = (ARoot / "passphrase").string();
    std::ofstream(passphrase, std::ios::binary) << "plinthar-screenshot-passphrase-0123456";
    ::setenv("PLINTHAR_PASSPHRASE_FILE", passphrase.c_str(), 1);
}

}  // namespace

bool RegisterScene(const std::string& AName, TSceneProc AProc) {
    Scenes().emplace(AName, std::move(AProc));
    return true;
}

void SaveImage(const QPixmap& AImage, const std::string& AFolder, const std::string& AName) {
    const std::string file = AFolder + "/" + AName + ".png";
    if (!AImage.save(QString::fromStdString(file), "PNG")) throw std::runtime_error("cannot write " + file);
    std::printf("%s\n", file.c_str());
}

void SaveWindowImage(QWidget& AWindow, const std::string& AFolder, const std::string& AName) {
    AWindow.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    SaveImage(AWindow.grab(), AFolder, AName);
    // A window must fit its screen (with room for the frame) also at its smallest size.
    if (const QScreen* screen = AWindow.screen()) {
        const QSize room = screen->availableGeometry().size();
        const QSize smallest = AWindow.minimumSizeHint().expandedTo(AWindow.minimumSize());
        const double scale = AWindow.devicePixelRatioF();
        if (AWindow.width() > room.width() || AWindow.height() > room.height() || smallest.width() > room.width() ||
            smallest.height() > room.height())
            std::fprintf(stderr, "%s: %dx%d (smallest %dx%d) does not fit the %gx%g screen\n", AName.c_str(),
                         qRound(AWindow.width() * scale), qRound(AWindow.height() * scale),
                         qRound(smallest.width() * scale), qRound(smallest.height() * scale), room.width() * scale,
                         room.height() * scale);
    }
    AWindow.hide();
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [scene-name-part]\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const testsupport::TTempFolder root("plinthar-screenshots");
    UseScratchRoot(root.Path());
    const std::string folder = std::filesystem::absolute(argv[1]).string();
    const std::string filter = argc > 2 ? argv[2] : "";
    std::filesystem::create_directories(folder);

    TManagerApplication application(argc, argv);
    // Boxes a scene raises are printed, never waited for.
    TMessageBoxes::SetResponder([](TMessageBoxKind, const std::string& AText) {
        std::fprintf(stderr, "message box: %s\n", AText.c_str());
        return false;
    });
    int failed = 0;
    for (const auto& [name, proc] : Scenes()) {
        if (name.find(filter) == std::string::npos) continue;
        try {
            proc(folder);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
