// Each body sent once to a fresh copy of the service program, over a raw loopback socket, and
// the program's peak resident memory (VmHWM) beside the body's size and the answer's status
// line. Bodies:
//   chunked POST /messageset whose chunk-size line carries a 400 MiB extension, or 100 MiB of
//     leading zeros, before the chunk of a one-message set;
//   PUT /batch and PUT /config with 8 MiB and 32 MiB of nested arrays in a member no reader takes;
//   POST /messageset of 4 MiB of "{},{},..." (messages without keys);
//   POST /messageset of one message with 1,000,000 distinct "sendTo" keys.
//
//   bench_bodies [name-part]   runs the bodies whose name holds name-part (all without one)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFigures.h"
#include "support/ServiceProcess.h"

namespace {

long StatusKiB(pid_t APid, const std::string& AField) {
    std::ifstream status("/proc/" + std::to_string(APid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(AField + ":", 0) == 0) return std::stol(line.substr(AField.size() + 1));
    return -1;
}

double MiB(double ABytes) { return ABytes / (1024.0 * 1024.0); }

// Writes the request in pieces as it is made (AWrite(send) sends each piece), then reads the
// answer's status line; the connection closes after it.
std::string Exchange(uint16_t APort,
                     const std::function<void(const std::function<void(const std::string&)>&)>& AWrite) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("no connection");
    }
    bool sendFailed = false;
    AWrite([&](const std::string& APiece) {
        size_t sent = 0;
        while (!sendFailed && sent < APiece.size()) {
            const ssize_t n = send(fd, APiece.data() + sent, APiece.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                sendFailed = true;
            else
                sent += static_cast<size_t>(n);
        }
    });
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
        if (answer.find("\r\n") != std::string::npos) break;
    }
    close(fd);
    const size_t end = answer.find("\r\n");
    if (answer.empty()) return sendFailed ? "(connection closed while sending)" : "(no answer)";
    return answer.substr(0, end == std::string::npos ? answer.size() : end);
}

std::string Head(const std::string& AMethod, const std::string& APath, const std::string& AFraming) {
    return AMethod + " " + APath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + AFraming + "\r\n";
}

using TSend = std::function<void(const std::string&)>;

struct TBody {
    std::string Name;
    double Bytes;  // what the client sends
    std::function<void(const TSend&)> Write;
};

// A body of known length sent whole.
TBody Whole(std::string AName, const std::string& AMethod, const std::string& APath, std::string ABody) {
    const double bytes = static_cast<double>(ABody.size());
    auto body = std::make_shared<std::string>(std::move(ABody));
    return {std::move(AName), bytes, [=](const TSend& ASend) {
                ASend(Head(AMethod, APath, "Content-Length: " + std::to_string(body->size()) + "\r\n"));
                ASend(*body);
            }};
}

const std::string kSet = R"([{"logMessage":"x","sendTo":["Application/Bodies"]}])";

// A chunked one-message set whose chunk-size line is APadding bytes longer than it needs.
TBody LongChunkLine(std::string AName, size_t APadding, bool AZeros) {
    return {std::move(AName), static_cast<double>(APadding), [=](const TSend& ASend) {
                ASend(Head("POST", "/messageset", "Transfer-Encoding: chunked\r\n"));
                char size[32];
                std::snprintf(size, sizeof size, "%zx", kSet.size());
                const std::string piece(1 << 20, AZeros ? '0' : 'a');
                if (!AZeros) ASend(std::string(size) + ";");
                for (size_t sent = 0; sent < APadding; sent += piece.size()) ASend(piece);
                ASend((AZeros ? std::string(size) : std::string()) + "\r\n" + kSet + "\r\n0\r\n\r\n");
            }};
}

std::string NestedArrays(size_t ABytes) {
    const std::string unit = "[[[[[[[[[[1]]]]]]]]]],";
    std::string text = "[";
    text.reserve(ABytes + 16);
    while (text.size() + unit.size() < ABytes) text += unit;
    text += "1]";
    return text;
}

std::vector<TBody> Bodies() {
    std::vector<TBody> bodies;
    bodies.push_back(LongChunkLine("chunk-size line with a 400 MiB extension", size_t{400} << 20, false));
    bodies.push_back(LongChunkLine("chunk-size line with 100 MiB of leading zeros", size_t{100} << 20, true));
    for (const size_t mib : {8, 32}) {
        const std::string arrays = NestedArrays(mib << 20);
        bodies.push_back(Whole("PUT /batch, " + std::to_string(mib) + " MiB of nested arrays", "PUT", "/batch",
                               R"({"settings":{"batchname":"N","x":)" + arrays + R"(},"messages":[]})"));
        bodies.push_back(
            Whole("PUT /config, " + std::to_string(mib) + " MiB of nested arrays", "PUT", "/config",
                  R"({"eventSources":[{"channelName":"Application","eventSourceName":"Bodies"}],"x":)" + arrays + "}"));
    }
    std::string empties = "[";
    while (empties.size() < (size_t{4} << 20)) empties += "{},";
    empties += "{}]";
    bodies.push_back(Whole("POST /messageset, 4 MiB of {},{},...", "POST", "/messageset", std::move(empties)));
    std::string keys;
    for (int i = 0; i < 1000000; ++i) keys += (i ? ",\"Application/K" : "\"Application/K") + std::to_string(i) + "\"";
    bodies.push_back(Whole("POST /messageset, one message with 1,000,000 sendTo keys", "POST", "/messageset",
                           R"([{"logMessage":"x","sendTo":[)" + keys + "]}]"));
    return bodies;
}

int Run(const std::string& AFilter) {
    std::printf("load average at the start %s\n", bench::LoadAverage().c_str());
    std::printf("| body | size | peak resident: idle → after the body | answer |\n|---|---|---|---|\n");
    for (const TBody& body : Bodies()) {
        if (!AFilter.empty() && body.Name.find(AFilter) == std::string::npos) continue;
        e2e::ServiceProcess service;
        const uint16_t port = e2e::FreeLoopbackPort();
        service.WriteConfig(port, {{"Application", "Bodies"}}, 4);
        service.Start();
        if (!service.WaitForPort(port)) throw std::runtime_error("the service did not listen: " + service.OutputText());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long idle = StatusKiB(service.Pid(), "VmHWM");
        const std::string answer = Exchange(port, body.Write);
        const long peak = StatusKiB(service.Pid(), "VmHWM");
        std::printf("| %s | %.1f MiB | %.1f → %.1f MiB | %s |\n", body.Name.c_str(), MiB(body.Bytes), idle / 1024.0,
                    peak / 1024.0, peak < 0 ? "(the service ended)" : answer.c_str());
    }
    std::printf("load average at the end %s\n", bench::LoadAverage().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        return Run(argc > 1 ? argv[1] : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_bodies failed: %s\n", e.what());
        return 1;
    }
}
