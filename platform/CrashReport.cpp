#include "platform/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>

namespace plat {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int MaxFrames = 64;

std::atomic<bool> Installed{false};
// Set once a report is being written, so that a crash inside the reporter (or the
// abort() that follows an unhandled exception) does not write a second one.
std::atomic<bool> Reporting{false};

// Only async-signal-safe calls from here on: write(2), no stdio, no allocation.
void WriteText(const char* text) {
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteNumber(int value) {
    char digits[16];
    int i = sizeof digits;
    digits[--i] = '\0';
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[--i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && i > 1);
    if (value < 0) digits[--i] = '-';
    WriteText(digits + i);
}

struct TFrames {
    void* Addresses[MaxFrames];
    int Count = 0;
};

_Unwind_Reason_Code TakeFrame(_Unwind_Context* AContext, void* AFrames) {
    TFrames& frames = *static_cast<TFrames*>(AFrames);
    const _Unwind_Ptr address = _Unwind_GetIP(AContext);
    if (frames.Count == MaxFrames || address == 0) return _URC_END_OF_STACK;  // 0: past the first frame
    frames.Addresses[frames.Count++] = reinterpret_cast<void*>(address);
    return _URC_NO_REASON;
}

// The frames are taken from the unwinder the program is linked with, called directly: glibc's
// backtrace() opens libgcc_s with dlopen on its first call, which allocates, and a signal
// handler must not. Nor does the first walk need a rehearsal at install: the unwinder finds
// the frame tables through the loader's list of objects and allocates nothing, and a walk made
// in advance would only keep the pages of those tables in the memory of every process.
void WriteBacktrace() {
    TFrames frames;
    _Unwind_Backtrace(TakeFrame, &frames);
    WriteText("*** Backtrace:\n");
    backtrace_symbols_fd(frames.Addresses, frames.Count, STDERR_FILENO);
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

// Ends the process with the signal's default action (core dump and the exit status a
// parent expects), as if we had never been installed.
[[noreturn]] void DieBy(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal);
    _exit(128 + signal);  // only if the signal could not end us
}

void OnFatalSignal(int signal, siginfo_t*, void*) {
    if (!Reporting.exchange(true)) {
        WriteText("*** Plinthar crash report: fatal signal ");
        WriteNumber(signal);
        WriteText(" (");
        WriteText(SignalName(signal));
        WriteText(")\n");
        WriteBacktrace();
    }
    DieBy(signal);
}

void OnTerminate() {
    if (!Reporting.exchange(true)) {
        WriteText("*** Plinthar crash report: unhandled exception");
        if (std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                // Not a signal handler: demangling may allocate here.
                int status = 0;
                char* type = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
                WriteText(" (");
                WriteText(status == 0 && type ? type : typeid(e).name());
                WriteText("): ");
                std::free(type);
                WriteText(e.what());
            } catch (...) {
                WriteText(" of an unknown type");
            }
        } else {
            WriteText(": std::terminate called without an exception");
        }
        WriteText("\n");
        WriteBacktrace();
    }
    DieBy(SIGABRT);
}

}  // namespace

void InstallCrashReport() {
    if (Installed.exchange(true)) return;
    // An alternate stack, so that a stack overflow of the installing thread (the main
    // thread, as a rule) can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : FatalSignals) sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

}  // namespace plat
