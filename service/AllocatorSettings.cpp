// jemalloc's settings, read by the allocator before the first allocation. Compiled into the
// service program only, when it is linked with jemalloc (service/CMakeLists.txt).
//
// A message set leaves a heap behind many times its body (a 60 MB set: about 500 MiB at the
// peak). jemalloc keeps freed pages for reuse and returns them only as they age, and only
// when some thread allocates again; its background thread returns them once they have been
// unused for a second, also when the service has gone idle. Muzzy pages (freed lazily, still
// counted as resident until the kernel wants them) are skipped: they are returned at once.
//
// Two arenas instead of four per core: every arena a thread has allocated from keeps slabs and
// bookkeeping of its own, while most of the service's threads (logger, listener, idle writers)
// allocate next to nothing; an idle service holds 0.2 to 0.3 MiB less, and message sets and
// batches go as fast as with the four per core. A single arena saves 0.1 MiB more, but there the
// connections' threads and the writers freeing their messages all meet on one arena's locks,
// and four connections came out a few per cent slower in most runs.
extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,narenas:2";
}
