/*
 * Starts and watches one copy of the service program inside a temporary root. Start spawns it with
 * an environment built from this process's own: inherited PLINTHAR_ variables and names given to
 * SetEnvironment are dropped, and the program's stdout and stderr are appended to output.txt in
 * the root. FPid is the process state: Stop and WaitForExit reset it once the child is reaped, and
 * the destructor kills and reaps whatever is still recorded. The waits poll through Eventually,
 * the readers decode the UTF-16LE log and parse the JSON-lines stores, and Http sends one libcurl
 * request.
 */
#include "support/ServiceProcess.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/CodePage.h"
#include "support/StoreLines.h"

// POSIX has the program declare environ itself; Start copies this process's environment from it.
extern char** environ;

namespace e2e {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A child ended by a signal maps to 128 plus the signal number, as shells report it: SIGKILL (9)
// gives 137.
int ExitCodeOf(int AStatus) { return WIFEXITED(AStatus) ? WEXITSTATUS(AStatus) : 128 + WTERMSIG(AStatus); }

}  // namespace

// Binding port 0 lets the kernel choose a free port, and getsockname reads it back. The socket is
// closed before returning so that the service can bind that port.
uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error(std::string("no free port: ") + std::strerror(errno));
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

ServiceProcess::ServiceProcess() {
    fs::create_directories(FRoot + "/bin");
    fs::create_directories(FRoot + "/systemd");
    fs::copy_file(PLINTHAR_SERVICE_PROGRAM, ProgramPath());
}

ServiceProcess::~ServiceProcess() {
    // SIGKILL and then waitpid reap the child, so no zombie outlives the instance.
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
}

std::string ServiceProcess::ConfigFile() const {
    return FRoot + "/ProgramData/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml";
}
std::string ServiceProcess::LogFile() const { return FRoot + "/bin/Log/PlintharService.log"; }
std::string ServiceProcess::ProgramPath() const { return FRoot + "/bin/PlintharService"; }

void ServiceProcess::WriteConfig(uint16_t APort, const std::vector<Source>& ASources, int ALogLevel) const {
    fs::create_directories(fs::path(ConfigFile()).parent_path());
    std::ofstream out(ConfigFile());
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<WinPlintharSvcConfig>\n"
        << "  <SvcConfig IP=\"127.0.0.1\" Port=\"" << APort
        << "\" Protocol=\"HTTP\" RootCertFile=\"\" KeyFile=\"\" CertFile=\"\" UserName=\"\" Password=\"\" "
           "LogLevel=\""
        << ALogLevel << "\">\n    <EventSources>\n";
    for (const Source& s : ASources)
        out << "      <EventSource ChannelName=\"" << s.Channel << "\" EventSourceName=\"" << s.Name << "\"/>\n";
    out << "    </EventSources>\n  </SvcConfig>\n</WinPlintharSvcConfig>\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + ConfigFile());
}

void ServiceProcess::SetEnvironment(const std::string& AName, const std::string& AValue) {
    // A name that is already set keeps its place and takes the new value, so SetEnvironment stores
    // each name once.
    for (auto& [name, value] : FEnvironment)
        if (name == AName) {
            value = AValue;
            return;
        }
    FEnvironment.emplace_back(AName, AValue);
}

void ServiceProcess::Start(const std::vector<std::string>& AArgs) {
    const auto chosen = [&](const char* AEntry) {
        for (const auto& [name, value] : FEnvironment)
            if (std::strncmp(AEntry, name.c_str(), name.size()) == 0 && AEntry[name.size()] == '=') return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // Inherited PLINTHAR_ variables are dropped so the program sees the root's values set
        // below, and chosen names are dropped so the value given to SetEnvironment replaces the
        // inherited one.
        if (std::strncmp(*e, "PLINTHAR_", 9) != 0 && !chosen(*e)) environment.emplace_back(*e);
    }
    environment.push_back("PLINTHAR_ROOT=" + FRoot);
    environment.push_back("PLINTHAR_SYSTEMD_DIR=" + FRoot + "/systemd");
    for (const auto& [name, value] : FEnvironment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers in envp and argv point into environment, program and args, which stay alive
    // until posix_spawn has returned.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = ProgramPath();
    std::vector<std::string> args = AArgs;
    std::vector<char*> argv{program.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = FRoot + "/output.txt";
    // O_APPEND keeps the output of earlier starts, so OutputText returns what every start printed.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // stderr becomes a copy of the stdout just opened, so both streams land in output.txt,
    // interleaved as written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // FPid is reset so that the destructor, Stop and WaitForExit do not act on a process that
        // never started.
        FPid = -1;
        throw std::runtime_error(std::string("cannot start the service: ") + std::strerror(error));
    }
}

namespace {

// A descriptor connected to the loopback port, or -1.
int ConnectLoopback(uint16_t APort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

bool ServiceProcess::WaitForPort(uint16_t APort, std::chrono::milliseconds ALimit) const {
    return Eventually(
        [&] {
            // Each probe connects and closes at once; since it sends nothing, TLoopbackHttpServer
            // records no request for it.
            const int fd = ConnectLoopback(APort);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        ALimit);
}

size_t ServiceProcess::OpenFileCount() const {
    std::error_code ignored;
    // Linux lists a process's open descriptors as entries of /proc/<pid>/fd. With the error_code
    // overload, a missing directory gives an end iterator and so a count of 0.
    const fs::directory_iterator descriptors("/proc/" + std::to_string(FPid) + "/fd", ignored);
    return static_cast<size_t>(std::distance(fs::begin(descriptors), fs::end(descriptors)));
}

bool ServiceProcess::LimitOpenFiles(size_t ALimit) const {
    // The soft and hard limits are both set to ALimit; an unprivileged process cannot raise a hard
    // limit again, so the lower limit holds for the rest of the run.
    const rlimit limit{ALimit, ALimit};
    return FPid > 0 && ::prlimit(FPid, RLIMIT_NOFILE, &limit, nullptr) == 0;
}

IdleConnection::IdleConnection(uint16_t APort) : FSocket(ConnectLoopback(APort)) {
    if (FSocket < 0) throw std::runtime_error("cannot connect to port " + std::to_string(APort));
}

IdleConnection::~IdleConnection() { ::close(FSocket); }

int ServiceProcess::Stop(std::chrono::milliseconds ALimit) {
    if (FPid <= 0) return -1;
    ::kill(FPid, SIGTERM);
    return WaitForExit(ALimit);
}

int ServiceProcess::WaitForExit(std::chrono::milliseconds ALimit) {
    if (FPid <= 0) return -1;
    int status = 0;
    // WNOHANG lets Eventually poll without blocking; the call that reports the child also reaps
    // it.
    const bool exited = Eventually([&] { return ::waitpid(FPid, &status, WNOHANG) == FPid; }, ALimit);
    if (!exited) return -1;  // the destructor kills it
    // FPid is reset once the child is reaped, so the destructor does not signal a process id that
    // may have been reused.
    FPid = -1;
    return ExitCodeOf(status);
}

std::string ServiceProcess::OutputText() const { return ReadFile(FRoot + "/output.txt"); }

std::string ServiceProcess::LogText() const {
    std::string bytes = ReadFile(LogFile());
    // A leading FF FE byte order mark is dropped before decoding.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        bytes.erase(0, 2);
    std::u16string units(bytes.size() / 2, u'\0');
    // Each pair of bytes is one little-endian code unit, so 41 00 gives u'A'; the halved size
    // drops a trailing odd byte.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return plat::Utf16ToUtf8(units);
}

std::vector<nlohmann::json> ServiceProcess::Records(const std::string& AChannel) const {
    std::vector<nlohmann::json> records;
    for (const std::string& line : testsupport::CompleteLines(StoreFile(AChannel)))
        records.push_back(nlohmann::json::parse(line));
    return records;
}

std::vector<nlohmann::json> ServiceProcess::WaitForRecords(const std::string& AChannel, size_t ACount,
                                                           std::chrono::milliseconds ALimit) const {
    // Counted while waiting, parsed once: a store of 20,000 records parsed at every look
    // made the wait cost more than the writing.
    Eventually([&] { return testsupport::CompleteLineCount(StoreFile(AChannel)) >= ACount; }, ALimit);
    // Returns what the store holds even when the wait timed out, so the result may have fewer than
    // ACount records.
    return Records(AChannel);
}

namespace {

size_t CollectBody(char* AData, size_t ASize, size_t ACount, void* AText) {
    static_cast<std::string*>(AText)->append(AData, ASize * ACount);
    // Returning the full byte count tells libcurl that everything was taken; any other value makes
    // it abort the transfer.
    return ASize * ACount;
}

// "HTTP/1.1 500 Config File x does not exist\r\n" => "Config File x does not exist"
size_t CollectReason(char* AData, size_t ASize, size_t ACount, void* AReason) {
    const std::string line(AData, ASize * ACount);
    // Only status lines are parsed, and other header lines leave the reason alone. When several
    // status lines arrive, such as a 100 Continue before the final answer, the last one wins.
    // "HTTP/1.1 204\r\n" has no second space and gives an empty reason.
    if (line.rfind("HTTP/", 0) == 0) {
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        std::string reason = second == std::string::npos ? std::string() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
        *static_cast<std::string*>(AReason) = reason;
    }
    return ASize * ACount;
}

}  // namespace

HttpAnswer Http(const std::string& AMethod, const std::string& AUrl, const std::string& ABody, const std::string& AUser,
                const std::string& APassword, const std::vector<std::string>& AHeaders) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, AUrl.c_str());
    // CUSTOMREQUEST sends AMethod as the request's verb, whatever the other options imply.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, AMethod.c_str());
    // NOSIGNAL keeps libcurl from using signals, including for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // POST and PUT get a body even when it is empty, so Content-Length: 0 is sent. POSTFIELDS does
    // not copy the text, and ABody outlives curl_easy_perform.
    if (!ABody.empty() || AMethod == "POST" || AMethod == "PUT") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ABody.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(ABody.size()));
    }
    if (!AUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, AUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, APassword.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& header : AHeaders) headers = curl_slist_append(headers, header.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectReason);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.Reason);
    // The buffer is filled only on failure; its text is preferred, and curl_easy_strerror's text
    // is used when it stayed empty.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (const CURLcode code = curl_easy_perform(curl); code == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    else
        answer.TransportError = *error ? error : curl_easy_strerror(code);
    curl_easy_cleanup(curl);
    // The header list is freed only after cleanup, since the handle refers to it until then.
    curl_slist_free_all(headers);
    return answer;
}

size_t CountOf(const std::string& AText, const std::string& AWhat) {
    size_t count = 0;
    // The search resumes one past each hit, so overlapping occurrences are counted: CountOf("aaa",
    // "aa") is 2.
    for (size_t at = AText.find(AWhat); at != std::string::npos; at = AText.find(AWhat, at + 1)) ++count;
    return count;
}

}  // namespace e2e
