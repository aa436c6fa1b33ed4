#include "platform/EventLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/FileReplace.h"
#include "platform/MachineRoot.h"
#include "platform/MessageTableResource.h"
#include "platform/Registry.h"
#include "platform/TextBytes.h"

namespace plat {

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kDefaultChannel = "Application";
// A handle writes its records to the store once this much is pending, and
// always when it is closed: one lock of the store per batch, not per record.
constexpr size_t kFlushBytes = 64 * 1024;

// ---- text pieces of a record -------------------------------------------------

bool NeedsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// Whether a word of eight bytes holds '"', '\\' or a control character. A borrow may flag a
// further byte, but only in a word that holds one of them.
bool HoldsEscapedByte(uint64_t bytes) {
    return (word::HoldsByte(bytes, '"') | word::HoldsByte(bytes, '\\') | word::HoldsByteBelow(bytes, 0x20)) != 0;
}

void AppendEscape(std::string& out, char c) {
    switch (c) {
        case '"': out += "\\\""sv; break;
        case '\\': out += "\\\\"sv; break;
        case '\n': out += "\\n"sv; break;
        case '\r': out += "\\r"sv; break;
        case '\t': out += "\\t"sv; break;
        default:
            out += "\\u00"sv;
            out.push_back(LowerHexDigit(static_cast<unsigned char>(c) >> 4));
            out.push_back(LowerHexDigit(static_cast<unsigned char>(c)));
    }
}

// Appends text as the inside of a JSON string. Text that needs no escape, all of a usual
// record, is passed over eight bytes at a time and appended in runs.
void AppendJsonChars(std::string& out, std::string_view text) {
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next < end) {
        const char* const plain = next;
        next = word::SkipUnflagged(next, end, [](uint64_t bytes) { return HoldsEscapedByte(bytes); });
        const char* const stop = end - next > 8 ? next + 8 : end;  // the flagged word, or the tail
        while (next < stop && !NeedsEscape(*next)) ++next;
        out.append(plain, next);
        if (next < stop) AppendEscape(out, *next++);
    }
}

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    AppendJsonChars(out, text);
    out.push_back('"');
}

void AppendNumber(std::string& out, uint64_t value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Appends "2026-12-16T05:41:02.118Z" (kTimeStampLength characters).
constexpr size_t kTimeStampLength = 24;

void AppendUtcTimeStamp(std::string& out) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Records come in thousands per second: format the second once.
    thread_local time_t formattedSecond = -1;
    thread_local std::string secondText;
    if (now.tv_sec != formattedSecond) {
        tm utc;
        gmtime_r(&now.tv_sec, &utc);
        char text[64];
        secondText.assign(text, strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc));
        formattedSecond = now.tv_sec;
    }
    const long ms = now.tv_nsec / 1000000;
    out += secondText;
    out.push_back('.');
    out.push_back(static_cast<char>('0' + ms / 100));
    out.push_back(static_cast<char>('0' + ms / 10 % 10));
    out.push_back(static_cast<char>('0' + ms % 10));
    out.push_back('Z');
}

std::string ComputerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// ---- message files -----------------------------------------------------------

// Tables read from program files, re-read when the file changes.
struct CachedTable {
    int64_t Size = -1;
    int64_t ModifiedNs = -1;
    std::optional<std::string> Table;
};

std::optional<std::string> LoadTable(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, CachedTable> cache;
    struct stat facts;
    if (stat(path.c_str(), &facts) != 0) return std::nullopt;
    const int64_t modifiedNs = int64_t{facts.st_mtim.tv_sec} * 1000000000 + facts.st_mtim.tv_nsec;
    std::lock_guard guard(lock);
    CachedTable& entry = cache[path];
    if (entry.Size != facts.st_size || entry.ModifiedNs != modifiedNs) {
        entry = CachedTable{facts.st_size, modifiedNs, ReadMessageTableResource(path)};
    }
    return entry.Table;
}

// The first table among the ';'-separated message files of a registration.
std::optional<std::string> LoadTableOfFiles(std::string_view files) {
    while (!files.empty()) {
        const size_t end = files.find(';');
        const std::string path(files.substr(0, end));
        if (!path.empty()) {
            if (auto table = LoadTable(path)) return table;
        }
        if (end == std::string_view::npos) break;
        files.remove_prefix(end + 1);
    }
    return std::nullopt;
}

// ---- channel stores ----------------------------------------------------------

// A file kept open by its name, and opened again once the name is removed or names
// another file (a rotator renamed it and made a new one), so that what is written goes
// to the file the name holds now.
struct NamedFile {
    std::string Path;
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;

    NamedFile() = default;
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;
    ~NamedFile() {
        if (Fd >= 0) close(Fd);
    }

    // Whether the open file is still the one the name holds (a link put in its place is
    // another file, which the next open refuses).
    bool StillNamed() const {
        struct stat onDisk;
        return Fd >= 0 && lstat(Path.c_str(), &onDisk) == 0 && onDisk.st_dev == Device && onDisk.st_ino == Inode;
    }

    // Closes what is open and opens the name with AFlags (creating the file with mode
    // 0644, less the umask); false with errno set when it does not open. The name is never
    // followed: a symbolic link there, dangling or not, fails with ELOOP, and anything but a
    // regular file (a FIFO would take appends until full and then hold the writer) with EINVAL.
    bool Open(int AFlags) {
        if (Fd >= 0) close(Fd);
        Fd = open(Path.c_str(), AFlags | O_NOFOLLOW, 0644);
        if (Fd < 0) return false;
        struct stat opened {};
        const int error = fstat(Fd, &opened) != 0 ? errno : S_ISREG(opened.st_mode) ? 0 : EINVAL;
        if (error != 0) {
            close(Fd);
            Fd = -1;
            errno = error;
            return false;
        }
        Device = opened.st_dev;
        Inode = opened.st_ino;
        return true;
    }
};

// One store file of this process. Its lock orders this process's appends; the
// flock on the file orders them with other processes.
//
// The channel's last record number is also kept in a small file of its own,
// <root>/EventLog/RecordNumbers/<channel>.last ("0000000042\n"), so that the numbers go on
// when a rotator renames or removes the store: the next record takes the higher of the
// number there and the one of the store's last line. Its flock orders the appends of all
// processes, also of two that for a moment hold different store files (one the renamed
// file, one the new one).
struct ChannelStore {
    std::mutex Lock;
    NamedFile File;           // <channel>.jsonl
    NamedFile NumberFile;     // RecordNumbers/<channel>.last
    off_t KnownSize = -1;     // size after our last append; another process grew it when it differs
    uint32_t LastNumber = 0;  // record number of the last line when KnownSize is current
};

// The stores of this process by path. A store is shared by the open handles that write to
// it and closed with the last of them, so a channel no source writes to any more holds no
// descriptor (a reconfiguration to fifty new channels must not leave fifty files open).
struct OpenStores {
    std::mutex Lock;
    std::map<std::string, std::shared_ptr<ChannelStore>> ByPath;
};

OpenStores& Stores() {
    static OpenStores stores;
    return stores;
}

std::shared_ptr<ChannelStore> AcquireStore(const std::string& path, const std::string& numberPath) {
    std::lock_guard guard(Stores().Lock);
    std::shared_ptr<ChannelStore>& store = Stores().ByPath[path];
    if (!store) {
        store = std::make_shared<ChannelStore>();
        store->File.Path = path;
        store->NumberFile.Path = numberPath;
    }
    return store;
}

// Opens the channel's number file, making its folder when needed, and again when it was
// removed or replaced since: every process must lock and keep the same file.
bool OpenNumberFile(ChannelStore& store) {
    NamedFile& number = store.NumberFile;
    if (number.StillNamed()) return true;
    constexpr int flags = O_RDWR | O_CREAT | O_CLOEXEC;
    if (number.Open(flags)) return true;
    if (errno != ENOENT) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(number.Path).parent_path(), error);
    return number.Open(flags);
}

// The number the number file holds; 0 for an empty or unreadable one (the store's last
// line then decides).
uint32_t ReadKeptNumber(int fd) {
    char text[16];
    const ssize_t n = pread(fd, text, sizeof text, 0);
    uint32_t number = 0;
    if (n > 0) std::from_chars(text, text + n, number);
    return number;
}

// Ten digits and a line break: every number is the same length, so a write replaces
// the whole of the previous one.
void KeepNumber(int fd, uint32_t number) {
    char text[16];
    std::snprintf(text, sizeof text, "%010u\n", number);
    while (pwrite(fd, text, 11, 0) < 0 && errno == EINTR) {}
}

// Lets go of a handle's store; the last user's release closes it.
void ReleaseStore(std::shared_ptr<ChannelStore>& AStore) {
    OpenStores& stores = Stores();
    std::lock_guard guard(stores.Lock);
    const auto entry = stores.ByPath.find(AStore->File.Path);
    AStore.reset();
    if (entry != stores.ByPath.end() && entry->second.use_count() == 1) stores.ByPath.erase(entry);
}

// Opens the file, again when it was removed or replaced since.
bool OpenStore(ChannelStore& store) {
    if (store.File.StillNamed()) return true;
    store.KnownSize = -1;  // another file: its last line is read again
    return store.File.Open(O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC);
}

// The record number of the last complete line of the file, 0 for an empty one.
// Only the line's first bytes are read once its start is found, so a record of
// many mebibytes costs one backward scan and no copy.
uint32_t ReadLastRecordNumber(int fd, off_t size) {
    constexpr std::string_view kKey = "{\"RecordNumber\":";
    // The last line ends with the file's last byte (its line break); its start
    // follows the break before that one.
    off_t lineStart = 0;
    off_t end = size > 0 ? size - 1 : 0;
    char piece[8192];
    while (end > 0) {
        const off_t start = std::max<off_t>(end - static_cast<off_t>(sizeof piece), 0);
        const ssize_t n = pread(fd, piece, static_cast<size_t>(end - start), start);
        if (n != end - start) return 0;
        if (const void* lastBreak = memrchr(piece, '\n', static_cast<size_t>(n))) {
            lineStart = start + (static_cast<const char*>(lastBreak) - piece) + 1;
            break;
        }
        end = start;
    }
    char head[kKey.size() + 16];
    const ssize_t n = pread(fd, head, sizeof head, lineStart);
    if (n < static_cast<ssize_t>(kKey.size()) || std::string_view(head, kKey.size()) != kKey) return 0;
    uint32_t number = 0;
    std::from_chars(head + kKey.size(), head + n, number);
    return number;
}

// Hands the description of an event to AEmit piece by piece: AText (the message's text
// in the source's table, nullptr when it has none) with "%1".."%99" replaced by the
// insertion strings and "%%" by a percent sign; anything else, and an insertion beyond the
// strings given, stays as written. Without a text: "The description for Event ID <id>
// from source <source> cannot be found." and each insertion string on a line of its own.
template <class Emit>
void EmitEventMessage(const std::string* AText, uint32_t AEventId, std::string_view ASourceName,
                      std::span<const std::string> AStrings, Emit&& AEmit) {
    if (AText == nullptr) {
        char digits[16];
        const char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, AEventId).ptr;
        AEmit("The description for Event ID "sv);
        AEmit(std::string_view(digits, static_cast<size_t>(digitsEnd - digits)));
        AEmit(" from source "sv);
        AEmit(ASourceName);
        AEmit(" cannot be found."sv);
        for (const std::string& insertion : AStrings) {
            AEmit("\r\n"sv);
            AEmit(insertion);
        }
        return;
    }
    const std::string_view text = *AText;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t run = 0;  // start of the text not yet handed on
    for (size_t i = text.find('%'); i != std::string_view::npos && i + 1 < text.size(); i = text.find('%', i)) {
        const char next = text[i + 1];
        if (next == '%') {
            AEmit(text.substr(run, i + 1 - run));  // up to and with the first of the two
            run = i += 2;
            continue;
        }
        if (next < '1' || next > '9') {
            ++i;
            continue;
        }
        size_t number = static_cast<size_t>(next - '0');
        size_t digits = 1;
        if (i + 2 < text.size() && isDigit(text[i + 2])) {
            number = number * 10 + static_cast<size_t>(text[i + 2] - '0');
            digits = 2;
        }
        if (number <= AStrings.size()) {
            AEmit(text.substr(run, i - run));
            AEmit(AStrings[number - 1]);
            run = i + 1 + digits;
        }
        i += 1 + digits;
    }
    AEmit(text.substr(run));
}

}  // namespace

struct EventSourceHandle {
    std::mutex Lock;
    std::string SourceName;
    std::string Channel;
    std::string StorePath;
    std::optional<std::string> Table;
    // Texts of the table's messages, decoded on first use (only those the table holds, so
    // no more than it has).
    std::unordered_map<uint32_t, std::string> MessageTexts;
    // The members every record of this source starts with: "Channel" to "EventType":
    std::string RecordHead;
    std::shared_ptr<ChannelStore> Store;
    // Records not yet in the store, back to back: each is its generation time
    // stamp followed by every member after "TimeWritten" (closing brace
    // included); the numbers and the written time are added by Flush.
    std::string Pending;
    std::vector<size_t> PendingStarts;
    // Records reported through this handle that never reached the store, and the
    // system error code of the first such loss. After a loss the handle stores
    // nothing more, so the records not stored are always the last ones reported.
    size_t Unwritten = 0;
    int FirstError = 0;
    std::string FailedFile;  // the file of that failure (the store or its number file)
};

namespace {

// The text of message AEventId in the handle's table, nullptr when there is none.
const std::string* MessageTextOf(EventSourceHandle& handle, uint32_t AEventId) {
    if (!handle.Table) return nullptr;
    if (const auto known = handle.MessageTexts.find(AEventId); known != handle.MessageTexts.end())
        return &known->second;
    std::optional<std::string> text = FindMessageText(*handle.Table, AEventId);
    if (!text) return nullptr;
    return &handle.MessageTexts.emplace(AEventId, std::move(*text)).first->second;
}

// Cuts a line left torn by a failed append (of any process) back to the last
// whole line, so that the next record starts a line of its own. The new size.
off_t CutTornTail(int fd, off_t size) {
    off_t end = size;
    char piece[4096];
    while (end > 0) {
        const off_t start = std::max<off_t>(end - static_cast<off_t>(sizeof piece), 0);
        const ssize_t n = pread(fd, piece, static_cast<size_t>(end - start), start);
        if (n != end - start) return size;
        const char* lastBreak = static_cast<const char*>(memrchr(piece, '\n', static_cast<size_t>(n)));
        if (lastBreak != nullptr) {
            end = start + (lastBreak - piece) + 1;
            break;
        }
        end = start;
    }
    if (end != size && ftruncate(fd, end) != 0) return size;
    return end;
}

// Appends the pending records with numbers following the store's last one.
// Returns how many of them are in the store whole; a write that stops part way
// (a full disk) is cut back to the last whole line, so a record is stored whole
// or not at all and no number is used by a record that is not there. errno
// holds the failure's code when not all were stored, and AFailedFile the file that failed.
size_t AppendPending(EventSourceHandle& handle, std::string& AFailedFile) {
    ChannelStore& store = *handle.Store;
    std::lock_guard guard(store.Lock);
    AFailedFile = store.NumberFile.Path;
    if (!OpenNumberFile(store)) return 0;
    while (flock(store.NumberFile.Fd, LOCK_EX) != 0) {
        if (errno != EINTR) return 0;
    }
    // Unlocks at every way out, a throw too, keeping errno.
    struct Unlock {
        int Fd;
        ~Unlock() {
            const int error = errno;
            flock(Fd, LOCK_UN);
            errno = error;
        }
    };
    const Unlock numberUnlock{store.NumberFile.Fd};
    AFailedFile = store.File.Path;
    if (!OpenStore(store)) return 0;
    if (flock(store.File.Fd, LOCK_EX) != 0) return 0;
    const Unlock storeUnlock{store.File.Fd};

    size_t stored = 0;
    int error = 0;
    struct stat facts;
    if (fstat(store.File.Fd, &facts) != 0) {
        error = errno;
    } else {
        off_t size = facts.st_size;
        if (size != store.KnownSize) {
            size = CutTornTail(store.File.Fd, size);
            store.LastNumber = ReadLastRecordNumber(store.File.Fd, size);
        }
        // After a rotation the store is new or empty, and the number file goes on.
        store.LastNumber = std::max(store.LastNumber, ReadKeptNumber(store.NumberFile.Fd));
        std::string timeWritten;
        AppendUtcTimeStamp(timeWritten);
        std::string lines;
        lines.reserve(handle.Pending.size() + handle.PendingStarts.size() * 96);
        std::vector<size_t> lineEnds;
        lineEnds.reserve(handle.PendingStarts.size());
        uint32_t number = store.LastNumber;
        for (size_t i = 0; i < handle.PendingStarts.size(); ++i) {
            const size_t start = handle.PendingStarts[i];
            const size_t end =
                i + 1 < handle.PendingStarts.size() ? handle.PendingStarts[i + 1] : handle.Pending.size();
            lines += "{\"RecordNumber\":";
            AppendNumber(lines, ++number);
            lines += ",\"TimeGenerated\":\"";
            lines.append(handle.Pending, start, kTimeStampLength);
            lines += "\",\"TimeWritten\":\"";
            lines += timeWritten;
            lines += "\",";
            lines.append(handle.Pending, start + kTimeStampLength, end - start - kTimeStampLength);
            lines += '\n';
            lineEnds.push_back(lines.size());
        }
        const size_t done = WriteAll(store.File.Fd, lines);
        if (done < lines.size()) error = errno;
        stored = static_cast<size_t>(std::upper_bound(lineEnds.begin(), lineEnds.end(), done) - lineEnds.begin());
        const off_t kept = size + static_cast<off_t>(stored == 0 ? 0 : lineEnds[stored - 1]);
        store.LastNumber += static_cast<uint32_t>(stored);
        if (stored > 0) KeepNumber(store.NumberFile.Fd, store.LastNumber);
        // A cut that fails leaves the torn line; the next append finds the size
        // unexpected and cuts it then.
        store.KnownSize = done == lines.size() || ftruncate(store.File.Fd, kept) == 0 ? kept : -1;
    }
    if (error == 0) AFailedFile.clear();
    errno = error;
    return stored;
}

bool Flush(EventSourceHandle& handle) {
    if (handle.PendingStarts.empty()) return true;
    const size_t pending = handle.PendingStarts.size();
    // Storing records after one that was refused would leave a gap that the
    // reporter could not tell.
    std::string failedFile;
    size_t stored = 0;
    int error = handle.FirstError;
    if (handle.Unwritten == 0) {
        // The lines are made whole before the first byte is written, so memory that runs out
        // while they are made stores none of them: refused, as a full disk refuses them.
        try {
            stored = AppendPending(handle, failedFile);
            error = errno;
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
    }
    handle.Pending.clear();
    handle.PendingStarts.clear();
    if (stored == pending) return true;
    if (handle.Unwritten == 0) {
        handle.FirstError = error;
        handle.FailedFile = std::move(failedFile);
    }
    handle.Unwritten += pending - stored;
    errno = error;
    return false;
}

}  // namespace

std::string EventLogStorePath(std::string_view AChannel) {
    return MachineRoot() + "/EventLog/" + std::string(AChannel) + ".jsonl";
}

std::string EventLogNumberPath(std::string_view AChannel) {
    return MachineRoot() + "/EventLog/RecordNumbers/" + std::string(AChannel) + ".last";
}

std::string EventLogChannelNameError(std::string_view AChannel) {
    if (AChannel.empty()) return "it is empty";
    if (AChannel == "." || AChannel == "..") return "\".\" and \"..\" name folders, not files";
    if (AChannel.find('/') != std::string_view::npos) return "it holds \"/\"";
    if (AChannel.find('\0') != std::string_view::npos) return "it holds U+0000";
    if (AChannel.size() > kMaxChannelNameBytes)
        return "it is " + std::to_string(AChannel.size()) + " bytes long, and its store file <channel>.jsonl allows " +
               std::to_string(kMaxChannelNameBytes) + " at most";
    return {};
}

HEVENTLOG RegisterEventSource(std::string_view ASourceName) {
    if (ASourceName.empty() || ASourceName.find('\\') != std::string_view::npos) {
        errno = EINVAL;
        return nullptr;
    }
    auto handle = std::make_unique<EventSourceHandle>();
    handle->SourceName = ASourceName;
    handle->Channel = kDefaultChannel;
    // One look at the hive held in memory. A hive that does not read fails the open: the
    // source's channel is unknown then, and writing its records to Application instead would
    // put them where no one looks for them.
    if (auto channel = RegFindSubKeyWith(RegHive::LocalMachine, kEventLogRegistryKey, handle->SourceName)) {
        // A channel registered by hand that names no file cannot take the records either.
        if (!EventLogChannelNameError(*channel).empty()) {
            errno = channel->size() > kMaxChannelNameBytes ? ENAMETOOLONG : EINVAL;
            return nullptr;
        }
        handle->Channel = *channel;
        const std::string key = std::string(kEventLogRegistryKey) + "\\" + *channel + "\\" + handle->SourceName;
        if (auto files = RegReadValue(RegHive::LocalMachine, key, "EventMessageFile")) {
            handle->Table = LoadTableOfFiles(files->Text);
        }
    } else if (errno != ENOENT) {
        return nullptr;
    }
    handle->StorePath = EventLogStorePath(handle->Channel);
    static const std::string computer = ComputerName();
    handle->RecordHead = "\"Channel\":";
    AppendJsonString(handle->RecordHead, handle->Channel);
    handle->RecordHead += ",\"SourceName\":";
    AppendJsonString(handle->RecordHead, handle->SourceName);
    handle->RecordHead += ",\"ComputerName\":";
    AppendJsonString(handle->RecordHead, computer);
    handle->RecordHead += ",\"EventType\":";

    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(handle->StorePath).parent_path(), error);
    if (error) {
        errno = error.value();
        return nullptr;
    }
    handle->Store = AcquireStore(handle->StorePath, EventLogNumberPath(handle->Channel));
    return handle.release();
}

bool ReportEvent(HEVENTLOG AEventLog, uint16_t AType, uint16_t ACategory, uint32_t AEventId, std::string_view AUserSid,
                 std::span<const std::string> AStrings, std::string_view AData) {
    if (AEventLog == nullptr) {
        errno = EINVAL;
        return false;
    }
    EventSourceHandle& handle = *AEventLog;
    std::lock_guard guard(handle.Lock);
    if (handle.Unwritten > 0) {
        ++handle.Unwritten;
        errno = handle.FirstError;
        return false;
    }

    // A record counts once it is built whole: a throw while it is built (memory running out)
    // takes back what it appended, so that no flush stores a part of one under a number.
    std::vector<size_t>& starts = handle.PendingStarts;
    std::string& out = handle.Pending;
    const size_t start = out.size();
    try {
        // Room for its start first, so that nothing can fail once the record is built.
        if (starts.size() == starts.capacity()) starts.reserve(std::max<size_t>(16, 2 * starts.capacity()));
        AppendUtcTimeStamp(out);
        out += handle.RecordHead;
        AppendNumber(out, AType);
        out += ",\"EventCategory\":"sv;
        AppendNumber(out, ACategory);
        out += ",\"EventID\":"sv;
        AppendNumber(out, AEventId);
        out += ",\"UserSid\":"sv;
        if (AUserSid.empty()) {
            out += "null"sv;
        } else {
            AppendJsonString(out, AUserSid);
        }
        out += ",\"Strings\":["sv;
        for (size_t i = 0; i < AStrings.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, AStrings[i]);
        }
        out += "],\"Data\":\""sv;
        AppendBase64(out, AData);
        out += "\",\"Message\":\""sv;
        EmitEventMessage(MessageTextOf(handle, AEventId), AEventId, handle.SourceName, AStrings,
                         [&out](std::string_view APiece) { AppendJsonChars(out, APiece); });
        out += "\"}"sv;
    } catch (...) {
        out.resize(start);
        throw;
    }
    starts.push_back(start);

    return handle.Pending.size() < kFlushBytes || Flush(handle);
}

bool DeregisterEventSource(HEVENTLOG AEventLog, size_t* AUnwritten, std::string* AFailedFile) {
    if (AEventLog == nullptr) {
        errno = EINVAL;
        return false;
    }
    std::unique_ptr<EventSourceHandle> handle(AEventLog);
    std::lock_guard guard(handle->Lock);
    Flush(*handle);
    ReleaseStore(handle->Store);
    if (AUnwritten != nullptr) *AUnwritten = handle->Unwritten;
    if (AFailedFile != nullptr) *AFailedFile = handle->FailedFile;
    if (handle->Unwritten == 0) return true;
    errno = handle->FirstError;
    return false;
}

std::string RenderEventMessage(const std::optional<std::string>& ATable, uint32_t AEventId,
                               std::string_view ASourceName, std::span<const std::string> AStrings) {
    const std::optional<std::string> text = ATable ? FindMessageText(*ATable, AEventId) : std::nullopt;
    std::string out;
    EmitEventMessage(text ? &*text : nullptr, AEventId, ASourceName, AStrings,
                     [&out](std::string_view APiece) { out += APiece; });
    return out;
}

std::vector<EventLogRecord> ReadEventLog(std::string_view AChannel) {
    std::vector<EventLogRecord> records;
    const std::string path = EventLogStorePath(AChannel);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return records;
    flock(fd, LOCK_SH);  // no half-written batch
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty()) continue;
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) continue;
        EventLogRecord record;
        record.RecordNumber = j.value("RecordNumber", 0u);
        record.TimeGenerated = j.value("TimeGenerated", "");
        record.TimeWritten = j.value("TimeWritten", "");
        record.Channel = j.value("Channel", "");
        record.SourceName = j.value("SourceName", "");
        record.ComputerName = j.value("ComputerName", "");
        record.EventType = j.value("EventType", uint16_t{0});
        record.EventCategory = j.value("EventCategory", uint16_t{0});
        record.EventID = j.value("EventID", 0u);
        if (j.contains("UserSid") && j["UserSid"].is_string()) record.UserSid = j["UserSid"].get<std::string>();
        if (j.contains("Strings") && j["Strings"].is_array()) {
            for (const auto& s : j["Strings"])
                record.Strings.push_back(s.is_string() ? s.get<std::string>() : s.dump());
        }
        record.Data = j.value("Data", "");
        record.Message = j.value("Message", "");
        records.push_back(std::move(record));
    }
    flock(fd, LOCK_UN);
    close(fd);
    return records;
}

}  // namespace plat
