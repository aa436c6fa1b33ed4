// The message grid with a large list: loading a message-list file until the
// grid holds it and has painted once, beside TEventLogMessageList::LoadFromFile
// of the same file alone; then Select All and Set Category on every row (the
// category dialog answered at once), until the grid has painted again.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/manager/bench_manager_Grid [messages]

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchFigures.h"
#include "core/MessageFile.h"
#include "manager/ManagerApplication.h"
#include "manager/PlintharManagerMain.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int Runs = 5;

using bench::Seconds;

// Builds ACount messages whose fields cycle, so the file is large but regular: the class repeats
// every 6 messages and the type follows i % 3 (0 → 4, 1 → 2, 2 → 1), so message 7 is "Backup" with
// type 2.
void WriteListFile(const std::string& AFileName, int ACount) {
    static const char* const classes[] = {"Logon", "Backup", "Inventory", "Service", "Disk", "Policy"};
    TEventLogMessageList list;
    for (int i = 0; i < ACount; ++i) {
        TEventLogMessage message;
        message.SetMsgClass(classes[i % 6]);
        message.SetMessageType(i % 3 == 0 ? 4 : i % 3 == 1 ? 2 : 1);
        message.SetCategory(i % TMessageFile::CategoryCount);
        message.SetMessageID(TMessageFile::MessageIDOf(i % TMessageFile::MessageIDCount));
        // User and workstation numbers repeat every 977 and 4096 messages; only the session number
        // is different in each message.
        message.SetLogMessage("User CORP\\user" + std::to_string(i % 977) + " logged on from workstation WS-" +
                              std::to_string(i % 4096) + " (session " + std::to_string(i) + ")");
        list.Add(std::move(message));
    }
    list.SaveToFile(AFileName);
}

// Best of the runs, in seconds.
template <class F>
double Best(F ARun) {
    // Starts far above any run's time, so the first run always replaces it.
    double best = 1e9;
    for (int run = 0; run < Runs; ++run) best = std::min(best, ARun());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::string folder = (std::filesystem::temp_directory_path() / "plinthar-bench-grid").string();
    std::filesystem::create_directories(folder);
    ::setenv("PLINTHAR_ROOT", folder.c_str(), 1);
    const std::string file = folder + "/messages.xml";
    WriteListFile(file, count);

    SetupConfigFile();
    TManagerApplication application(argc, argv);
    TfmMain window;
    window.show();
    // Lets the shown window handle its pending events before any timing starts.
    QApplication::processEvents();
    auto* grid = window.findChild<QTableView*>("gMessages");

    // Baseline: parsing the file with no grid involved.
    const double loadAlone = Best([&] {
        const auto start = TClock::now();
        TEventLogMessageList list;
        list.LoadFromFile(file);
        return Seconds(TClock::now() - start);
    });

    const double loadAndShow = Best([&] {
        // Empties the grid and paints it outside the timed span, so every run fills an empty grid.
        window.ShowMessages(nullptr);
        grid->viewport()->repaint();
        const auto start = TClock::now();
        TEventLogMessageList list;
        list.LoadFromFile(file);
        window.ShowMessages(std::move(list));
        // A synchronous repaint, so the timed span includes the first paint of the full grid.
        grid->viewport()->repaint();
        return Seconds(TClock::now() - start);
    });

    const double setCategory = Best([&] {
        // The dialog is answered as soon as it shows.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            dialog->findChild<QComboBox*>("cbCategory")->setCurrentIndex(7);
            dialog->findChild<QAbstractButton*>("btnOK")->click();
        });
        const auto start = TClock::now();
        // Selects every row first, so Set Category applies to all of them.
        window.findChild<QAction*>("ppmiSelectAll")->trigger();
        window.findChild<QToolButton*>("btnCategory")->click();
        grid->viewport()->repaint();
        return Seconds(TClock::now() - start);
    });

    std::printf("messages:                         %d\n", count);
    std::printf("LoadFromFile alone:               %8.1f ms\n", loadAlone * 1000);
    std::printf("Load From File into the grid:     %8.1f ms  (%.2fx the load alone; aim <= 1.3x)\n", loadAndShow * 1000,
                loadAndShow / loadAlone);
    std::printf("Select All + Set Category:        %8.1f ms  (aim < 500 ms)\n", setCategory * 1000);
    // Removes the folder, list file included.
    std::filesystem::remove_all(folder);
    return 0;
}
