// Throughput of the model's JSON text and of batch dealing.
//
//   bench_model [seconds-per-case]     (default 1.0)
//
// Each case runs repeatedly for about the given time; the best pass is reported
// (the least disturbed by other work on the machine). Baselines run in the same
// process on the same document, so the ratios hold across machines even where
// the absolute figures do not.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/EventLogMessage.h"
#include "core/EventLogMessageBatch.h"
#include "core/EventSource.h"
#include "core/JsonText.h"
#include "core/Random.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsPerCase = 1.0;

// Keeps the optimiser from dropping a result that is otherwise unused.
volatile std::size_t Sink = 0;

// The shortest time of one pass of AAction over repeated passes.
double BestSeconds(const std::function<void()>& AAction) {
    double best = 1e300;
    const auto until = Clock::now() + std::chrono::duration<double>(SecondsPerCase);
    int passes = 0;
    do {
        const auto start = Clock::now();
        AAction();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        ++passes;
    } while (passes < 3 || Clock::now() < until);
    return best;
}

// Messages of realistic shape: a label, the defaults changed, a text of about a
// hundred characters with a slash and a non-ASCII letter, and two writer keys.
TEventLogMessageList MakeMessages(int ACount) {
    TEventLogMessageList list;
    for (int i = 0; i < ACount; ++i) {
        TEventLogMessage message;
        message.SetMsgClass("Logon");
        message.SetMessageType(i % 2 == 0 ? 4u : 1u);
        message.SetCategory(i % 56);
        message.SetMessageID(3221225472u + static_cast<uint32_t>(i % 16));
        message.SetLogMessage(
            "User CONTOSO/j.doe r\xC3\xA9"
            "ached the share \\\\files\\public after " +
            std::to_string(i) + " attempts; session ended \"normally\".");
        message.SendTo().push_back("Application/Demo");
        message.SendTo().push_back("System/Plinthar Source " + std::to_string(i % 10));
        list.Add(std::move(message));
    }
    return list;
}

void PrintHeader(const char* ATitle) {
    std::printf("\n%s\n%-44s %14s %10s %8s\n", ATitle, "case", "messages/s", "MB/s", "ratio");
}

void PrintRow(const char* ACase, int AMessages, std::size_t ABytes, double ASeconds, double ARatio) {
    std::printf("%-44s %14.0f %10.1f", ACase, AMessages / ASeconds, static_cast<double>(ABytes) / ASeconds / 1e6);
    if (ARatio > 0) std::printf(" %7.2fx", ARatio);
    std::printf("\n");
}

void BenchJsonText() {
    constexpr int Count = 10'000;
    const TEventLogMessageList list = MakeMessages(Count);
    const nlohmann::ordered_json document = list.ToJsonArray();
    const std::string ours = WriteJsonText(document);
    const std::string theirs = document.dump();

    std::printf("\ntext size: ours %zu bytes (pure ASCII), nlohmann dump %zu bytes (UTF-8, '/' unescaped)", ours.size(),
                theirs.size());
    PrintHeader("JSON text of a 10,000-message list (ratio: nlohmann time / our time)");

    const double write = BestSeconds([&] { Sink = Sink + WriteJsonText(document).size(); });
    const double dump = BestSeconds([&] { Sink = Sink + document.dump().size(); });
    PrintRow("document -> text: nlohmann dump()", Count, theirs.size(), dump, 0);
    PrintRow("document -> text: WriteJsonText", Count, ours.size(), write, dump / write);

    const double parse = BestSeconds([&] { Sink = Sink + nlohmann::ordered_json::parse(ours).size(); });
    const double read = BestSeconds([&] { Sink = Sink + ParseJsonText(ours).size(); });
    PrintRow("text -> document: nlohmann parse()", Count, ours.size(), parse, 0);
    PrintRow("text -> document: ParseJsonText", Count, ours.size(), read, parse / read);

    // The whole way between the model and the text, against the library doing its
    // part of the same way (the model's own ToJsonArray / FromJsonArray on both sides).
    const double listDump = BestSeconds([&] { Sink = Sink + list.ToJsonArray().dump().size(); });
    const double listWrite = BestSeconds([&] { Sink = Sink + list.AsJsonArrayString().size(); });
    PrintRow("list -> text: ToJsonArray + dump()", Count, theirs.size(), listDump, 0);
    PrintRow("list -> text: AsJsonArrayString", Count, ours.size(), listWrite, listDump / listWrite);

    const double listParse = BestSeconds([&] {
        TEventLogMessageList parsed;
        parsed.FromJsonArray(nlohmann::ordered_json::parse(ours));
        Sink = Sink + static_cast<std::size_t>(parsed.Count());
    });
    const double listRead = BestSeconds([&] {
        TEventLogMessageList parsed;
        parsed.SetAsJsonArrayString(ours);
        Sink = Sink + static_cast<std::size_t>(parsed.Count());
    });
    PrintRow("text -> list: parse() + FromJsonArray", Count, ours.size(), listParse, 0);
    PrintRow("text -> list: SetAsJsonArrayString", Count, ours.size(), listRead, listParse / listRead);
}

void BenchDealing() {
    constexpr int Count = 100'000;
    TEventLogMessageBatch batch;
    batch.Messages() = MakeMessages(Count);
    for (int i = 0; i < 10; ++i) {
        batch.BatchSettings().EventSources().Add(TEventSource("Application", "Plinthar Source " + std::to_string(i)));
    }
    const std::size_t bytes = batch.Messages().AsJsonArrayString().size();

    std::printf("\nMB/s of dealing counts the JSON text size of the messages dealt (%zu bytes)", bytes);
    PrintHeader("Dealing 100,000 messages over 10 event sources (ratio: list copy time / dealing time)");
    const double copy = BestSeconds([&] {
        TEventLogMessageList copied(batch.Messages());
        Sink = Sink + static_cast<std::size_t>(copied.Count());
    });
    PrintRow("baseline: copy of the message list", Count, bytes, copy, 0);

    Randomize();
    for (bool randomOrder : {false, true}) {
        batch.BatchSettings().MessageListSchedule().SetRandomMessageOrder(randomOrder);
        const struct {
            const char* Name;
            TDealtBatch (TEventLogMessageBatch::*Deal)() const;
        } patterns[] = {
            {"sequential", &TEventLogMessageBatch::GetPreparedSequentialBatches},
            {"random", &TEventLogMessageBatch::GetPreparedRandomBatches},
            {"all", &TEventLogMessageBatch::GetPreparedSingleBatch},
        };
        for (const auto& pattern : patterns) {
            const double seconds =
                BestSeconds([&] { Sink = Sink + static_cast<std::size_t>((batch.*pattern.Deal)().Count()); });
            const std::string name = std::string(pattern.Name) + (randomOrder ? ", random message order" : "");
            PrintRow(name.c_str(), Count, bytes, seconds, copy / seconds);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) SecondsPerCase = std::max(0.05, std::atof(argv[1]));
    std::printf("bench_model: best of repeated passes, about %.2f s per case, %u hardware threads\n", SecondsPerCase,
                std::thread::hardware_concurrency());
    BenchJsonText();
    BenchDealing();
    return 0;
}
