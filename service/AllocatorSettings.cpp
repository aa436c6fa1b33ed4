// jemalloc's settings, read by the allocator before the first allocation. Compiled into the
// service program only, when it is linked with jemalloc (service/CMakeLists.txt).
//
// A message set leaves a heap behind many times its body (a 60 MB set: about 500 MiB at the
// peak). jemalloc keeps freed pages for reuse and returns them only as they age, and only
// when some thread allocates again; its background thread returns them once they have been
// unused for a second, also when the service has gone idle. Muzzy pages (freed lazily, still
// counted as resident until the kernel wants them) are skipped: they are returned at once.
extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0";
}
