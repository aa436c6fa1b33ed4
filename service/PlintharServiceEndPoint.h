#pragma once
// The writer service's REST routes on top of the endpoint framing: one table of (method, route
// pattern) to handler, in PlintharServiceEndPoint.cpp, looked up once per request. What a route
// does beyond reading its request and answering is the work of its own unit: a configuration
// save (service/ConfigSave.h), a message set's hand-over (service/MessageSetHandOver.h), the
// batch list (service/EventLogBatchList.h). Every route holds to the endpoint's limits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ControlWindow.h"
#include "service/BodyBudget.h"
#include "service/EndPointBase.h"

class TPlintharDictionary;

class TPlintharServiceEndPoint : public TEndPointBase {
public:
    // APlinthars: the writer registry (not owned), handed on to every batch player;
    // AControlWindow receives WM_RECONFIGURE after a new configuration was saved.
    TPlintharServiceEndPoint(std::string AIP, uint16_t APort, std::string AProtocol, const std::string& ACertFile,
                             const std::string& AKeyFile, const std::string& ARootCertFile, std::string AUserName,
                             std::string APassword, plat::HWND AControlWindow, TPlintharDictionary* APlinthars,
                             const TEndPointLimits& ALimits = {});
    ~TPlintharServiceEndPoint() override;

    // "/batch/Nightly" => {"", "batch", "Nightly"}; "/" => {"", ""}; "x" => {"x"}; "" => {}.
    static std::vector<std::string> SplitPath(std::string_view ADocument);

protected:
    void Handle(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo) override;

private:
    // A route's handler; AName is the piece its pattern's "<name>" took, else empty.
    using THandler = void (TPlintharServiceEndPoint::*)(TEndPointRequest& ARequestInfo,
                                                        TEndPointResponse& AResponseInfo, const std::string& AName);
    struct TRoute {
        THTTPCommandType Method;
        std::string_view Pattern;
        THandler Handler;
    };
    static const TRoute kRoutes[];

    void GetIndex(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void GetConfig(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void GetLog(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void GetBatches(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void PutConfig(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void PutBatch(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void PostMessageSet(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);
    void DeleteBatch(TEndPointRequest& ARequestInfo, TEndPointResponse& AResponseInfo, const std::string& AName);

    plat::HWND FControlWindow;
    TPlintharDictionary* FPlinthars;
    // What the bodies of running requests cost once read (MaxParsedBytesAtOnce).
    TBodyBudget FParsedBodies;
};
