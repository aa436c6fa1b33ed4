// Console log lines per second into the log pane: from producer threads through the shared
// logger and the log reception thread (one blocking hand-off per line to the main thread, which
// appends it to the window's log pane), beside appending the same lines to the pane directly on
// the main thread, and beside a plain QPlainTextEdit that lays out and repaints every line. The hand-off alone (a sink that appends nothing) is shown too, to tell the cost
// of the hand-off from the cost of the pane.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/manager/bench_manager_LogReception [lines]

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFigures.h"
#include "core/FileLogger.h"
#include "manager/LogPane.h"
#include "manager/LogReceptionThread.h"

namespace {

using TClock = std::chrono::steady_clock;

std::string LineText(int AProducer, int ANumber) {
    return "Message set of 12 messages sent to Application/Plinthar by producer " + std::to_string(AProducer) +
           ", line " + std::to_string(ANumber);
}

using bench::Seconds;

// Counts the repaints of a pane: between two hand-offs the main loop may go idle and repaint.
struct TPaintCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* AEvent) override {
        Count += AEvent->type() == QEvent::Paint;
        return false;
    }
};

struct TRun {
    double LinesPerSecond;
    int Repaints;
};

// Every line of the shared logger through the reception thread into a fresh pane, or into
// nothing without AIntoPane.
TRun ThroughReception(int AProducers, int ALines, bool AIntoPane) {
    TLogPane pane;
    pane.show();
    TPaintCounter paints;
    pane.viewport()->installEventFilter(&paints);
    int received = 0;
    TLogReceptionThread reception;
    reception.SetLogWriteProc([&](const std::string& AValue) {
        if (AIntoPane) pane.AppendLine(QString::fromStdString(AValue));
        ++received;
    });
    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_DEBUG, [&reception](const std::string& AValue) { reception.AddLog(AValue); });
    reception.start();

    const auto started = TClock::now();
    std::vector<std::thread> producers;
    for (int p = 0; p < AProducers; ++p)
        producers.emplace_back([=] {
            for (int n = p; n < ALines; n += AProducers) TFileLogger::Info(LineText(p, n));
        });
    QTimer tick;  // bounds each wait of the loop when no hand-off comes
    tick.start(10);
    while (received < ALines) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    pane.Flush();
    QCoreApplication::processEvents();  // the last repaint
    const auto took = TClock::now() - started;
    for (auto& producer : producers) producer.join();

    TFileLogger::CloseLog();
    TFileLogger::SetFileLogLevel(LOG_NONE, [](const std::string&) {});
    return {ALines / Seconds(took), paints.Count};
}

// The same lines (built as the logger builds them) appended on the main thread, to the log pane
// or, without AThroughPane, one by one to a plain text edit.
TRun Direct(int ALines, bool AThroughPane) {
    TLogPane pane;
    pane.show();
    TPaintCounter paints;
    pane.viewport()->installEventFilter(&paints);
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(ALines));
    TFileLogger logger([&lines](const std::string& AValue) { lines.push_back(AValue); });
    logger.SetLoglevel(LOG_DEBUG);
    for (int n = 0; n < ALines; ++n) logger.QueueLine(LOG_INFO, LineText(0, n));
    logger.Flush();

    const auto started = TClock::now();
    for (const std::string& line : lines) {
        if (AThroughPane)
            pane.AppendLine(QString::fromStdString(line));
        else
            pane.appendPlainText(QString::fromStdString(line));
    }
    pane.Flush();
    QCoreApplication::processEvents();  // the repaint the appends asked for
    return {ALines / Seconds(TClock::now() - started), paints.Count};
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 50'000;

    ThroughReception(1, 1000, true);  // warm-up: the first hand-offs and panes cost more

    const TRun plain = Direct(lines, false);
    const TRun direct = Direct(lines, true);
    std::printf("%d lines per run\n", lines);
    std::printf("%-52s %8.0f lines/s            %6d repaints\n", "appendPlainText per line on the main thread",
                plain.LinesPerSecond, plain.Repaints);
    std::printf("%-52s %8.0f lines/s            %6d repaints\n", "log pane, direct on the main thread",
                direct.LinesPerSecond, direct.Repaints);
    for (const bool intoPane : {true, false})
        for (const int producers : {1, 8}) {
            const TRun reception = ThroughReception(producers, lines, intoPane);
            const std::string name = std::string("logger -> reception thread -> ") + (intoPane ? "pane" : "no pane") +
                                     ", " + std::to_string(producers) + (producers == 1 ? " producer" : " producers");
            std::printf("%-52s %8.0f lines/s  %.2fx direct %6d repaints\n", name.c_str(), reception.LinesPerSecond,
                        reception.LinesPerSecond / direct.LinesPerSecond, reception.Repaints);
        }
    return 0;
}
