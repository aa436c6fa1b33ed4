#pragma once
// The console's client of the writer service's REST interface, one request per
// client:
//   TEndpointClient client(config.EndPoint(), config.Port(), config.UserName(), config.Password(), "Config");
//   std::string body = client.Get();
//   if (client.ResponseCode() != 200) report(client.ResponseText());
// Nothing raises out of it: failures end in ResponseCode / ResponseText and, for Get, in the
// failure text. An exchange that did not complete (no answer, an answer cut off or stalled in
// its body, a time limit reached) is a transport failure: -1, and the transport's reason as
// the response text, e.g. "Failed to connect to 127.0.0.1 port 4200: Connection refused" or
// "transfer closed with 56 bytes remaining to read"; no caller ever gets that as a body.
//
// On the wire: the target exactly as "<base>/<resource>" gives it (blanks and '?' included,
// nothing percent-encoded), Host, Content-Length for a body (in Windows-1252) and, when the
// user name is not blank, basic credentials and TLS 1.2 only. Every TLS connection checks the
// service's chain against the system's trusted roots (or SSL_CERT_FILE / SSL_CERT_DIR) and its
// name against the host. Answers are decoded by the charset they declare.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TEndpointClient {
public:
    // Base address "<AEndpointURL>:<APort>".
    TEndpointClient(const std::string& AEndpointURL, uint16_t APort, const std::string& AUserName,
                    const std::string& APAssword, const std::string& AResource);
    // Base address AEndpoint exactly as given.
    TEndpointClient(const std::string& AEndpoint, const std::string& AUserName, const std::string& APAssword,
                    const std::string& AResource);
    ~TEndpointClient();
    TEndpointClient(const TEndpointClient&) = delete;
    TEndpointClient& operator=(const TEndpointClient&) = delete;

    // The answer's body; on failure the error status line or the transport failure's text.
    std::string Get();
    std::string Get(const std::string& AResource);
    void Put(const std::string& AContents);
    void Put(const std::string& AResource, const std::string& AContents);
    // The answer's body; empty on failure.
    std::string Post(const std::string& AContents);
    std::string Post(const std::string& AResource, const std::string& AContents);
    std::string Delete();
    std::string Delete(const std::string& AResource);

    int ResponseCode() const { return FResponseCode; }
    int StatusCode() const { return FResponseCode; }
    const std::string& ResponseText() const { return FResponseText; }
    const std::string& StatusText() const { return FResponseText; }
    const std::string& FullURL() const { return FFullURL; }

    // Time limits of the clients made afterwards; running into one ends the request as a
    // transport failure. The whole exchange is bounded too, so that a service that trickles its
    // answer cannot hold the console's main thread for longer than Total.
    struct TTimeLimits {
        std::chrono::milliseconds Connect{10'000};  // connection made, TLS handshake included
        std::chrono::seconds NoProgress{60};        // no byte moved for this long
        std::chrono::milliseconds Total{120'000};   // the whole exchange
    };
    // Tests shorten them.
    static void SetTimeLimits(const TTimeLimits& ALimits);
    static TTimeLimits TimeLimits();

private:
    struct THttp;

    void SetupHttp(const std::string& AUserName, const std::string& APAssword);
    // "<FEndpointURL>/<AResource>"
    std::string ResourceURL(const std::string& AResource) const;
    // One exchange with AURL; true when an answer with a 2xx status arrived. ABody: the request
    // body of PUT and POST (UTF-8). AResult: the answer's body as text, else the failure's text.
    bool Perform(const char* AMethod, const std::string& AURL, const std::string* ABody, std::string& AResult);

    std::string FEndpointURL;
    std::unique_ptr<THttp> FHttp;
    int FResponseCode = -1;
    std::string FResponseText;
    std::string FFullURL;
};
