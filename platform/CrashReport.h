#pragma once
// The crash reporter: an unhandled exception (std::terminate) or a fatal signal
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) writes a short report with a backtrace
// to stderr, then the process ends as it would have without us (default action).
//
//   *** Plinthar crash report: fatal signal 11 (Segmentation fault)
//   *** Backtrace:
//   ./PlintharService(+0x1234)[0x55...]
//   ...
namespace plat {

// Installs the handlers; calling it again is harmless.
void InstallCrashReport();

}  // namespace plat
