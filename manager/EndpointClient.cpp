#include "manager/EndpointClient.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>

#include "core/BlankText.h"
#include "core/Format.h"
#include "platform/CodePage.h"
#include "platform/SysError.h"
#include "platform/TextBytes.h"

namespace {

std::atomic<long> GConnectTimeLimitMs{TEndpointClient::TTimeLimits{}.Connect.count()};
std::atomic<long> GNoProgressTimeLimitS{TEndpointClient::TTimeLimits{}.NoProgress.count()};
std::atomic<long> GTotalTimeLimitMs{TEndpointClient::TTimeLimits{}.Total.count()};

void EnsureCurlGlobal() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;  // a failure shows up as a failing request
}

// "text/html; charset=ISO-8859-1" => "iso-8859-1"; "" when none is declared.
std::string CharsetOf(std::string_view AContentType) {
    const std::string lower = plat::AsciiLowerCase(AContentType);
    const size_t at = lower.find("charset=");
    if (at == std::string::npos) return {};
    std::string_view value = std::string_view(lower).substr(at + 8);
    value = value.substr(0, value.find(';'));
    value = TrimBlanks(value);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return std::string(value);
}

std::string Latin1ToUtf8(std::string_view ABytes) {
    std::string result;
    result.reserve(ABytes.size());
    for (const char c : ABytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// The answer's body as text by the charset it declares: UTF-8 as it is, Windows-1252, and
// ISO-8859-1 for anything else (also none, the default of HTTP text).
std::string DecodeBody(const std::string& ABytes, const std::string& AContentType) {
    const std::string charset = CharsetOf(AContentType);
    if (charset == "utf-8" || charset == "utf8") return ABytes;
    if (charset == "windows-1252" || charset == "cp1252") return plat::AnsiToUtf8(ABytes);
    return Latin1ToUtf8(ABytes);
}

// "http://host:7200/a b?c" => {"http://host:7200", "/a b?c"}; no scheme reads as http.
std::pair<std::string, std::string> SplitOrigin(const std::string& AURL) {
    const size_t scheme = AURL.find("://");
    const size_t path = AURL.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos) return {AURL, "/"};
    return {AURL.substr(0, path), AURL.substr(path)};
}

bool HasControlCharacter(std::string_view AText) {
    for (const char c : AText)
        if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
    return false;
}

}  // namespace

struct TEndpointClient::THttp {
    CURL* Handle = nullptr;
    curl_slist* Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {};
    // Of the last answer that began to arrive: its status line without CR LF (as UTF-8), its
    // content type and body bytes.
    std::string StatusLine;
    std::string ContentType;
    std::string Body;

    ~THttp() {
        curl_easy_cleanup(Handle);
        curl_slist_free_all(Headers);
    }

    static size_t OnBody(char* AData, size_t ASize, size_t ACount, void* AHttp) {
        static_cast<THttp*>(AHttp)->Body.append(AData, ASize * ACount);
        return ASize * ACount;
    }

    static size_t OnHeader(char* AData, size_t ASize, size_t ACount, void* AHttp) {
        auto& http = *static_cast<THttp*>(AHttp);
        std::string_view line(AData, ASize * ACount);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // An interim answer (1xx) is followed by the real one, which starts afresh. The
            // reason phrase is ISO-8859-1, as HTTP has it and the service writes it, whatever
            // charset the body declares: "400 Bad\N\xE4me" reads "400 Bad\Näme".
            http.StatusLine = Latin1ToUtf8(line);
            http.ContentType.clear();
            http.Body.clear();
        } else if (const size_t colon = line.find(':');
                   colon != std::string_view::npos && plat::EqualsNoCase(line.substr(0, colon), "content-type")) {
            http.ContentType = TrimBlanks(line.substr(colon + 1));
        }
        return ASize * ACount;
    }
};

TEndpointClient::TEndpointClient(const std::string& AEndpointURL, uint16_t APort, const std::string& AUserName,
                                 const std::string& APAssword, const std::string& AResource) {
    SetupHttp(AUserName, APAssword);
    FEndpointURL = Format("%s:%d", AEndpointURL, APort);
    FFullURL = Format("%s/%s", FEndpointURL, AResource);
}

TEndpointClient::TEndpointClient(const std::string& AEndpoint, const std::string& AUserName,
                                 const std::string& APAssword, const std::string& AResource) {
    SetupHttp(AUserName, APAssword);
    FEndpointURL = AEndpoint;
    FFullURL = Format("%s/%s", FEndpointURL, AResource);
}

TEndpointClient::~TEndpointClient() = default;

void TEndpointClient::SetTimeLimits(const TTimeLimits& ALimits) {
    GConnectTimeLimitMs = static_cast<long>(ALimits.Connect.count());
    GNoProgressTimeLimitS = static_cast<long>(ALimits.NoProgress.count());
    GTotalTimeLimitMs = static_cast<long>(ALimits.Total.count());
}

TEndpointClient::TTimeLimits TEndpointClient::TimeLimits() {
    return {std::chrono::milliseconds(GConnectTimeLimitMs.load()), std::chrono::seconds(GNoProgressTimeLimitS.load()),
            std::chrono::milliseconds(GTotalTimeLimitMs.load())};
}

void TEndpointClient::SetupHttp(const std::string& AUserName, const std::string& APAssword) {
    EnsureCurlGlobal();
    FHttp = std::make_unique<THttp>();
    CURL* curl = FHttp->Handle = curl_easy_init();
    if (!curl) return;  // every call then fails as a transport failure

    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FHttp->Error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, THttp::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, FHttp.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, THttp::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, FHttp.get());
    // The service speaks HTTP/1.1 and nothing else; no proxy from the environment, no
    // redirect followed, no scheme but these two.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, GConnectTimeLimitMs.load());
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, GNoProgressTimeLimitS.load());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, GTotalTimeLimitMs.load());
    // Only the headers HTTP needs (Host, Content-Length, Authorization): curl's own Accept,
    // the form content type of a body and "Expect: 100-continue" are taken out.
    for (const char* header : {"Accept:", "Content-Type:", "Expect:"})
        FHttp->Headers = curl_slist_append(FHttp->Headers, header);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, FHttp->Headers);

    // Every TLS connection checks the chain and the host name. Debian's libcurl has its own
    // bundle path built in, so another trust store named the usual way is handed over here.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(curl, CURLOPT_CAINFO, file);
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir && *dir) curl_easy_setopt(curl, CURLOPT_CAPATH, dir);

    if (IsBlank(AUserName)) return;
    // Basic alone: the credentials go with the first request, without waiting for a challenge.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERNAME, AUserName.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, APAssword.c_str());
    curl_easy_setopt(curl, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
}

std::string TEndpointClient::ResourceURL(const std::string& AResource) const {
    return Format("%s/%s", FEndpointURL, AResource);
}

bool TEndpointClient::Perform(const char* AMethod, const std::string& AURL, const std::string* ABody,
                              std::string& AResult) {
    FResponseText.clear();
    FResponseCode = -1;
    THttp& http = *FHttp;
    http.StatusLine.clear();
    http.ContentType.clear();
    http.Body.clear();
    http.Error[0] = '\0';

    CURLcode code = CURLE_FAILED_INIT;
    const auto [origin, target] = SplitOrigin(AURL);
    // The target goes out exactly as given, blanks included, which curl's URL parser refuses;
    // a control character would break the request line, so such a target is not sent.
    const std::string ansiBody = ABody ? plat::Utf8ToAnsi(*ABody) : std::string();
    if (HasControlCharacter(AURL)) {
        code = CURLE_URL_MALFORMAT;
    } else if (CURL* curl = http.Handle) {
        curl_easy_setopt(curl, CURLOPT_URL, origin.c_str());
        curl_easy_setopt(curl, CURLOPT_REQUEST_TARGET, target.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (ABody) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ansiBody.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, ansiBody.data());
        }
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, std::string_view(AMethod) == "GET" ? nullptr : AMethod);
        code = curl_easy_perform(curl);
    }

    if (code != CURLE_OK) {
        // Whatever status line came first, an exchange that did not complete has no answer to
        // read: a body cut off or stalled is not the service's answer.
        FResponseText = http.Error[0] ? http.Error : curl_easy_strerror(code);
        // curl says "Couldn't connect to server"; the system's reason tells why.
        long systemError = 0;
        if (http.Handle && curl_easy_getinfo(http.Handle, CURLINFO_OS_ERRNO, &systemError) == CURLE_OK &&
            systemError != 0) {
            const std::string reason = plat::SysErrorMessage(static_cast<int>(systemError));
            if (FResponseText.find(reason) == std::string::npos) FResponseText += " (" + reason + ")";
        }
        AResult = FResponseText;
        return false;
    }
    if (!http.StatusLine.empty()) {
        long status = -1;
        curl_easy_getinfo(http.Handle, CURLINFO_RESPONSE_CODE, &status);
        FResponseCode = static_cast<int>(status);
        FResponseText = http.StatusLine;
    }
    if (FResponseCode < 200 || FResponseCode > 299) {
        AResult = FResponseText;
        return false;
    }
    AResult = DecodeBody(http.Body, http.ContentType);
    return true;
}

std::string TEndpointClient::Get() {
    std::string result;
    Perform("GET", FFullURL, nullptr, result);
    return result;
}

std::string TEndpointClient::Get(const std::string& AResource) {
    std::string result;
    Perform("GET", ResourceURL(AResource), nullptr, result);
    return result;
}

void TEndpointClient::Put(const std::string& AContents) {
    std::string ignored;  // the answer's body is not wanted
    Perform("PUT", FFullURL, &AContents, ignored);
}

void TEndpointClient::Put(const std::string& AResource, const std::string& AContents) {
    std::string ignored;
    Perform("PUT", ResourceURL(AResource), &AContents, ignored);
}

std::string TEndpointClient::Post(const std::string& AContents) {
    std::string result;
    return Perform("POST", FFullURL, &AContents, result) ? result : std::string();
}

std::string TEndpointClient::Post(const std::string& AResource, const std::string& AContents) {
    std::string result;
    return Perform("POST", ResourceURL(AResource), &AContents, result) ? result : std::string();
}

std::string TEndpointClient::Delete() {
    std::string result;
    return Perform("DELETE", FFullURL, nullptr, result) ? result : std::string();
}

std::string TEndpointClient::Delete(const std::string& AResource) {
    std::string result;
    return Perform("DELETE", ResourceURL(AResource), nullptr, result) ? result : std::string();
}
