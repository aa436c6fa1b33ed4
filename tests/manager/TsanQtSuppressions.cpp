// Qt is not built with ThreadSanitizer, so the futex-based locks inside it are invisible to the
// tool. Its own threads (the pooled threads that paint and convert images, a QThread ending)
// then look like races on memory Qt allocates and frees itself, and two of its hand-overs look
// like races: the call event that QMetaMethod::invoke allocates on the calling thread and the
// main thread frees after running it, and the wait condition a QThread signals when it ends.
// The allocations Qt's libraries make are therefore not watched; every access of the console's
// own (instrumented) code still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "race:QMetaMethod::invoke\n"
           "race:QWaitCondition\n";
}
