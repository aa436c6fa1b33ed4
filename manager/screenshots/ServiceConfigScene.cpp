// The service-configuration editor over a service with several event sources,
// and the event-source dialog editing one of them.
#include <QAbstractItemView>

#include "CannedService.h"
#include "Screenshots.h"
#include "core/PlintharServiceConfig.h"
#include "manager/EventSourceDetail.h"
#include "manager/PlintharSvcConfigEdit.h"

namespace {

// Builds a service configuration with HTTPS, credentials, certificate files and six event sources
// over two channels, which the scene serves as JSON.
TPlintharServiceConfig ServiceConfig() {
    TPlintharServiceConfig config("C:/ProgramData/Brevasko/Plinthar/Svc/PlintharSvcConfig.xml");
    config.SetIP("0.0.0.0");
    config.SetPort(4200);
    config.SetProtocol("HTTPS");
    config.SetUserName("plinthar-operator");
    config.SetPassword("correct horse battery");
    config.SetCertFile("plinthar-svc.crt");
    config.SetKeyFile("plinthar-svc.key");
    config.SetRootCertFile("corp-root-ca.crt");
    config.SetLogLevel(4);
    const std::pair<const char*, const char*> sources[] = {
        {"Application", "Payroll Service"}, {"Application", "Order Gateway"}, {"Application", "Inventory Sync"},
        {"System", "Backup Agent"},         {"System", "Disk Monitor"},       {"Application", "Web Front End"},
    };
    for (const auto& [channel, name] : sources) config.SourceList().Add({channel, name});
    return config;
}

const bool registered = RegisterScene("ServiceConfig", [](const std::string& AFolder) {
    // The configuration is serialized before the service starts, and the service, declared first,
    // outlives the editor that reads from its port.
    TCannedService service(ServiceConfig().AsJsonString());
    TfmPlintharSvcConfigEdit editor(nullptr, "http://127.0.0.1", "", "", service.Port());
    // Selects row 3, the fourth source added (System/Backup Agent), so the image shows a
    // highlighted row; the lookup by object name runs twice, once for the selection model and once
    // for the model.
    editor.findChild<QAbstractItemView*>("tvEventSources")
        ->selectionModel()
        ->select(editor.findChild<QAbstractItemView*>("tvEventSources")->model()->index(3, 0),
                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    SaveWindowImage(editor, AFolder, "ServiceConfig");

    // Uses the same channel and name as the selected row; the source, declared first, outlives the
    // dialog that holds its address.
    const TEventSource source("System", "Backup Agent");
    TfmEventSourceDetail dialog(nullptr, &source);
    SaveWindowImage(dialog, AFolder, "ServiceConfigEventSource");
});

}  // namespace
