#pragma once
// The console's client of the writer service's REST interface, one request per
// client:
//   TEndpointClient client(config.EndPoint(), config.Port(), config.UserName(), config.Password(), "Config");
//   std::string body = client.Get();
//   if (client.ResponseCode() != 200) report(client.ResponseText());
// Nothing raises out of it: failures end in ResponseCode / ResponseText (-1 and
// empty when no status line arrived) and, for Get, in the failure text.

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

private:
    struct THttp;

    std::string FEndpointURL;
    std::unique_ptr<THttp> FHttp;
    int FResponseCode = -1;
    std::string FResponseText;
    std::string FFullURL;
};
