#pragma once
// The event log: sources are opened by name, events reported through the open
// source, and every channel keeps its records in one JSON-lines store,
// <root>/EventLog/<channel>.jsonl, one record per line:
//
//   {"RecordNumber":7,"TimeGenerated":"2026-12-16T05:41:02.118Z",
//    "TimeWritten":"2026-12-16T05:41:02.119Z","Channel":"Application",
//    "SourceName":"Sim","ComputerName":"host","EventType":4,"EventCategory":0,
//    "EventID":1073745921,"UserSid":null,"Strings":["disk full"],"Data":"",
//    "Message":"disk full\r\n"}
//
// A source's channel and message file come from its registration,
// HKLM\SYSTEM\CurrentControlSet\Services\Eventlog\<channel>\<source> with the
// value "EventMessageFile"; an unregistered source writes to Application and
// has no message file. Record numbers count from 1 per channel, without gaps,
// across threads and processes, and go on when a rotator renames or removes the
// store: the channel's last number is kept in <root>/EventLog/RecordNumbers/<channel>.last.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

constexpr uint16_t EVENTLOG_SUCCESS = 0x0000;
constexpr uint16_t EVENTLOG_ERROR_TYPE = 0x0001;
constexpr uint16_t EVENTLOG_WARNING_TYPE = 0x0002;
constexpr uint16_t EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr uint16_t EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr uint16_t EVENTLOG_AUDIT_FAILURE = 0x0010;

inline constexpr std::string_view kEventLogRegistryKey = "SYSTEM\\CurrentControlSet\\Services\\Eventlog";

struct EventSourceHandle;
using HEVENTLOG = EventSourceHandle*;

// The longest channel name, in bytes: its store's file name "<channel>.jsonl" is at
// most the 255 bytes a file name may have.
constexpr size_t kMaxChannelNameBytes = 249;

// Why a channel name cannot name its store file, empty when it can: it is empty, is
// "." or "..", holds "/" or U+0000, or is longer than kMaxChannelNameBytes.
std::string EventLogChannelNameError(std::string_view AChannel);

// Opens the source ASourceName. nullptr with errno set when the name is empty or
// holds a backslash (EINVAL), when the registry's hive does not read, when the
// channel the source is registered in cannot name a store (EINVAL, ENAMETOOLONG),
// or when the store cannot be created.
HEVENTLOG RegisterEventSource(std::string_view ASourceName);

// Reports one event through an open source. AUserSid empty means none; AData is
// raw data (stored as Base64). Records may be held in the handle and reach the
// store in order at the latest when the source is closed. A record is stored
// whole or not at all: when the store cannot take it (a full disk) it is not
// stored, uses no record number, and the call that tried returns false, as
// does every later report through that handle. A call that throws (no memory for
// the record, data too long for one) keeps nothing of its record: the handle goes
// on with the records reported before it.
bool ReportEvent(HEVENTLOG AEventLog, uint16_t AType, uint16_t ACategory, uint32_t AEventId, std::string_view AUserSid,
                 std::span<const std::string> AStrings, std::string_view AData = {});

// Writes what the handle still holds to the store and closes it. False when
// any record reported through the handle did not reach the store; errno then
// holds the code of the first such failure and *AUnwritten (when given) the
// number of records not stored, which is 0 after a true result. Once the store
// has refused a record, the handle stores none of the later ones, so the
// records not stored are always the last *AUnwritten reported: with 10
// reported and 4 unwritten, records 1..6 are stored and 7..10 are not.
// A channel's store stays open while any handle writes to it; the close of the
// last one closes it. *AFailedFile (when given) names the file of the first failure,
// the store or its number file, and is empty after a true result.
// The store and the number file are never opened through a symbolic link: a link at
// either name refuses the records with ELOOP (OpenFailureText in platform/FileFacts.h
// words it), as a full disk does, until it is gone.
bool DeregisterEventSource(HEVENTLOG AEventLog, size_t* AUnwritten = nullptr, std::string* AFailedFile = nullptr);

// One stored record, as read back.
struct EventLogRecord {
    uint32_t RecordNumber = 0;
    std::string TimeGenerated;
    std::string TimeWritten;
    std::string Channel;
    std::string SourceName;
    std::string ComputerName;
    uint16_t EventType = 0;
    uint16_t EventCategory = 0;
    uint32_t EventID = 0;
    std::optional<std::string> UserSid;
    std::vector<std::string> Strings;
    std::string Data;  // Base64
    std::string Message;
};

// Path of the store of channel AChannel, and of the file that keeps its last record number.
std::string EventLogStorePath(std::string_view AChannel);
std::string EventLogNumberPath(std::string_view AChannel);

// All records of a channel in store order; empty when it has none.
std::vector<EventLogRecord> ReadEventLog(std::string_view AChannel);

// The description of an event: the text of AEventId in the message table ATable
// with %1..%99 replaced by the insertion strings, or, without a table or without
// the identifier, "The description for Event ID <id> from source <source> cannot
// be found." followed by the insertion strings, each on a line of its own.
std::string RenderEventMessage(const std::optional<std::string>& ATable, uint32_t AEventId,
                               std::string_view ASourceName, std::span<const std::string> AStrings);

}  // namespace plat
