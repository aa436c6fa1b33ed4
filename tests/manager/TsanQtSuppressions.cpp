// Qt is not built with ThreadSanitizer, so the futex-based locks inside it are invisible to the
// tool, and two of Qt's own hand-overs look like races: the call event that QMetaMethod::invoke
// allocates on the calling thread and the main thread frees after running it, and the wait
// condition a QThread signals when it ends. Only those are excused; races on the console's own
// data are still reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QMetaMethod::invoke\n"
           "race:QWaitCondition\n";
}
