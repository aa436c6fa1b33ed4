// A library the stop tests preload into the service program (LD_PRELOAD): when the REST
// endpoint is stopped, the listener's timers come due at that very moment, so the stop meets
// a sweep that has expired but whose handler has not run yet. Without it that takes a stop
// that happens to come within microseconds of a 30 s sweep.
//
// How the listener's event loop works (Asio's epoll reactor): timers are judged by
// CLOCK_MONOTONIC, but looked at only when the loop's timerfd is among the events a wait
// returns, and the handlers of the timers found expired are queued behind whatever was posted
// before the loop took its lock again. A post from another thread queues its handler and then
//   - wakes the loop with an EPOLL_CTL_MOD of its interrupter when the loop waits, or
//   - adds nothing when the loop runs a handler: the loop then polls (a wait with timeout 0)
//     before it takes the next handler, the posted one.
// At each of these on the listener's loop while its listening socket is open, this library
// moves the clock of the listener's thread (alone) another day ahead, past any sweep, and makes
// the loop's timerfd fire at once, before the wake goes out or the poll is made: the loop finds
// its timers expired. The stop posts the close of that socket, so it is one of these moments,
// and the sweep's handler runs after the stop's. (The loop also polls when a connection came
// in while it admitted another; the sweep then runs early, is armed again on the moved clock,
// and comes due again at the next moment.) Nothing else in the program sees another clock:
// the connections' own timeouts, the writers and the logger keep the real one.
//
// A stop that comes while the loop handles an event of its own (a connection coming in) is
// too late for the wake under way, and meets no sweep; a test stops the endpoint only once the
// last connection was answered, when the loop has handed it on.
//
// The listener's loop is the one whose epoll set holds the listening socket (the fd given to
// listen(2)); its timerfd is the one made on the same thread just before it was added to that
// set. Each listen(2) starts again, for the endpoint a reconfiguration starts.
//
// Every call goes to the kernel with syscall(2): no lookup of the next definition, no
// allocation, nothing that could run before the allocator or a sanitizer runtime is up. Each
// move is told on stderr (the test reads it to know that the library took effect).

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

constexpr int MaxTracked = 1 << 16;  // descriptors above are not followed
constexpr int64_t DayNs = 24LL * 3600 * 1000 * 1000 * 1000;

// For each descriptor, the epoll set it was last added to; for each epoll set, its timerfd.
// Both hold the descriptor plus one, so that the zeroes they start with mean none.
std::atomic<int> EpollOf[MaxTracked];
std::atomic<int> TimerOf[MaxTracked];

std::atomic<int> ListeningSocket{-1};
std::atomic<int> ListeningEpoll{-1};
std::atomic<int64_t> Moves{0};  // days the listener's clock is ahead
std::atomic<int64_t> Taken{0};  // of them, those its thread has taken up

__thread int LastTimer __attribute__((tls_model("initial-exec"))) = -1;
__thread int64_t OwnShiftNs __attribute__((tls_model("initial-exec"))) = 0;

bool Tracked(int AFd) { return AFd >= 0 && AFd < MaxTracked; }

void Tell(const char* AText) {
    size_t length = 0;
    while (AText[length] != '\0') ++length;
    [[maybe_unused]] const long written = syscall(SYS_write, STDERR_FILENO, AText, length);
}

// Whether AEpoll is the listener's loop and its socket still listens (the stop closes it).
bool ListenerOpen(int AEpoll) {
    if (AEpoll != ListeningEpoll.load()) return false;
    int listening = 0;
    socklen_t length = sizeof listening;
    return syscall(SYS_getsockopt, ListeningSocket.load(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
           listening != 0;
}

// One more day on the listener's clock, and its timerfd fired. Waits until the timerfd is
// readable (within microseconds), or until the loop's thread has woken to it with the moved
// clock and armed it anew.
void Move(int AEpoll, bool AOnTheLoop) {
    const int64_t moves = ++Moves;
    if (AOnTheLoop) OwnShiftNs = moves * DayNs;
    const int timer = TimerOf[AEpoll].load() - 1;
    if (timer < 0) {
        Tell("sweep-at-stop: the listener's loop has no timerfd; nothing moved\n");
        return;
    }
    const itimerspec now{{0, 0}, {0, 1}};  // absolute 1 ns: expired already
    syscall(SYS_timerfd_settime, timer, TFD_TIMER_ABSTIME, &now, nullptr);
    pollfd ready{timer, POLLIN, 0};
    const timespec pause{0, 1000 * 1000};
    for (int i = 0; i < 1000 && Taken.load() < moves; ++i)
        if (syscall(SYS_ppoll, &ready, 1, &pause, nullptr, 8) > 0) break;
    Tell("sweep-at-stop: the listener's clock moved a day ahead\n");
}

}  // namespace

int timerfd_create(int AClock, int AFlags) noexcept {
    const int fd = static_cast<int>(syscall(SYS_timerfd_create, AClock, AFlags));
    if (fd >= 0) LastTimer = fd;
    return fd;
}

int epoll_ctl(int AEpoll, int AOp, int AFd, epoll_event* AEvent) noexcept {
    if (AOp == EPOLL_CTL_ADD && Tracked(AFd) && Tracked(AEpoll)) {
        EpollOf[AFd] = AEpoll + 1;
        if (AFd == LastTimer) TimerOf[AEpoll] = AFd + 1;
    }
    // Another thread's post, about to wake the waiting loop: its thread takes the move as it wakes.
    if (AOp == EPOLL_CTL_MOD && ListenerOpen(AEpoll)) Move(AEpoll, false);
    return static_cast<int>(syscall(SYS_epoll_ctl, AEpoll, AOp, AFd, AEvent));
}

int listen(int AFd, int ABacklog) noexcept {
    const int result = static_cast<int>(syscall(SYS_listen, AFd, ABacklog));
    if (result == 0 && Tracked(AFd)) {
        Moves = 0;
        Taken = 0;
        ListeningSocket = AFd;
        ListeningEpoll = EpollOf[AFd].load() - 1;
    }
    return result;
}

int epoll_wait(int AEpoll, epoll_event* AEvents, int AMaxEvents, int ATimeout) {
    // The loop polls on its own thread, with handlers queued: the move is this thread's now.
    if (ATimeout == 0 && ListenerOpen(AEpoll)) Move(AEpoll, true);
    const int count = static_cast<int>(syscall(SYS_epoll_pwait, AEpoll, AEvents, AMaxEvents, ATimeout, nullptr, 8));
    if (AEpoll == ListeningEpoll.load()) {
        const int64_t moves = Moves.load();
        OwnShiftNs = moves * DayNs;
        Taken = moves;
    }
    return count;
}

int clock_gettime(clockid_t AClock, timespec* ATime) noexcept {
    const int result = static_cast<int>(syscall(SYS_clock_gettime, AClock, ATime));
    if (result == 0 && AClock == CLOCK_MONOTONIC && OwnShiftNs != 0) {
        const int64_t ns = ATime->tv_sec * 1000000000LL + ATime->tv_nsec + OwnShiftNs;
        ATime->tv_sec = ns / 1000000000LL;
        ATime->tv_nsec = ns % 1000000000LL;
    }
    return result;
}
