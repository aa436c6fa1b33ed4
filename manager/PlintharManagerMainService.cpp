// The main window's commands that talk to the writer service: the query of its
// configuration, Send To, Create Batch Job and Terminate Batch. Each reads the
// console settings afresh and makes one client per request.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "core/BlankText.h"
#include "core/EventLogMessageBatch.h"
#include "core/FileLogger.h"
#include "core/PlintharServiceConfig.h"
#include "manager/BatchSettings.h"
#include "manager/EndpointClient.h"
#include "manager/EventSourceSelect.h"
#include "manager/MessageBoxes.h"
#include "manager/PlintharManagerConfig.h"
#include "manager/PlintharManagerMain.h"
#include "manager/TerminateBatch.h"
#include "manager/UrlEncoding.h"
#include "manager/WaitCursor.h"
#include "manager/WaitedWindowEvents.h"

namespace {

// What a request needs of the console settings.
struct TServiceAddress {
    std::string EndPoint;
    uint16_t Port;
    std::string UserName;
    std::string Password;
};

// Raises when the settings file is missing or cannot be read.
TServiceAddress LoadServiceAddress() {
    TPlintharManagerConfig config;
    // Settings that cannot be read stop the command here, before any window text changes or any
    // request is sent.
    config.LoadConfig();
    return {config.EndPoint(), config.Port(), config.UserName(), config.Password()};
}

std::unique_ptr<TEndpointClient> MakeClient(const TServiceAddress& AAddress, const std::string& AResource) {
    // AResource is the path under the service's address, such as "Config", "MessageSet" or
    // "batch/" plus a name. Each client lives as long as the caller's pointer.
    return std::make_unique<TEndpointClient>(AAddress.EndPoint, AAddress.Port, AAddress.UserName, AAddress.Password,
                                             AResource);
}

// Negative, so these tags never equal the 0-based source index carried by each other Send To item.
constexpr int SendToAllTag = -2;
constexpr int SendToSelectedTag = -1;

}  // namespace

// ---- Query Simulator

void TfmMain::btnConnectClick() {
    const TServiceAddress address = LoadServiceAddress();
    sbMainPanel0->setText(QString::fromStdString(Format("Current Endpoint = %s:%d", address.EndPoint, address.Port)));
    TFileLogger::Info("Retrieving configuration info from service on %s:%d", address.EndPoint, address.Port);

    // The wait cursor and the client belong to this block. A non-200 answer is logged and returns
    // here, leaving FSvcCfg and the Send To menu unchanged.
    std::string body;
    {
        TWaitCursor wait;
        const auto client = MakeClient(address, "Config");
        TFileLogger::Info("GET %s", client->FullURL());
        body = WaitForService([&] { return client->Get(); });
        if (client->ResponseCode() != 200) {
            TFileLogger::Error("Error retreiving config. Error Code %d: %s", client->ResponseCode(),
                               client->ResponseText());
            return;
        }
    }

    // Read into a copy, so that an answer that cannot be read leaves the
    // configuration and the Send To items it was built from as they were.
    TPlintharServiceConfig fetched = FSvcCfg ? *FSvcCfg : TPlintharServiceConfig(std::string());
    fetched.SetAsJsonString(body);
    // Reached only if SetAsJsonString did not throw. The first successful query creates FSvcCfg;
    // later queries overwrite it in place.
    if (FSvcCfg)
        *FSvcCfg = std::move(fetched);
    else
        FSvcCfg = std::make_unique<TPlintharServiceConfig>(std::move(fetched));

    // The menu is cleared before it is rebuilt, so repeated queries never stack duplicate items
    // and the item tags match the new source list's indices.
    ClearSendToMenu();
    BuildSendToMenu();

    TFileLogger::Info("Retrieved configuration info from service on %s:%d", address.EndPoint, address.Port);
    TFileLogger::Info("  REST Endpoint:     %s://%s:%d", FSvcCfg->Protocol(), FSvcCfg->IP(), FSvcCfg->Port());
    TFileLogger::Info("  Log Level:         %s", TFileLogger::LogLevelToString(FSvcCfg->LogLevel()));
    const TEventSourceList& sources = FSvcCfg->SourceList();
    TFileLogger::Info("  EventSource Count: %d", sources.Count());
    for (int i = 0; i < sources.Count(); ++i) {
        TFileLogger::Info("    EventSource[%d] ChannelName =     %s", i, sources[i].ChannelName());
        TFileLogger::Info("    EventSource[%d] EventSourceName = %s", i, sources[i].EventSourceName());
    }
}

void TfmMain::AddSendToItem(const QString& ACaption, int ATag) {
    // The menu is the item's parent and owns it; the tag travels in the action's data and is read
    // back in SendToItemClick.
    auto* item = new QAction(ACaption, ppmiSendTo);
    item->setData(ATag);
    connect(item, &QAction::triggered, this, WindowCommand([this, item] { SendToItemClick(item); }));
    ppmiSendTo->addAction(item);
}

void TfmMain::BuildSendToMenu() {
    // Two fixed items come first, then one item per source tagged with its index, so three sources
    // give tags -2, -1, 0, 1 and 2. This function shows the Send To menu and the Create Batch Job
    // item, and ClearSendToMenu hides them.
    AddSendToItem("All Event Sources", SendToAllTag);
    AddSendToItem("Selected Event Sources", SendToSelectedTag);
    const TEventSourceList& sources = FSvcCfg->SourceList();
    for (int i = 0; i < sources.Count(); ++i) AddSendToItem(QString::fromStdString(sources[i].WriterKey()), i);
    ppmiSendTo->menuAction()->setVisible(true);
    ppmiBatchJob->setVisible(true);
}

void TfmMain::ClearSendToMenu() {
    const QList<QAction*> items = ppmiSendTo->actions();
    // Deleting a QAction also removes it from the menu; the fixed items go with the per-source
    // ones.
    for (auto item = items.rbegin(); item != items.rend(); ++item) delete *item;
    ppmiSendTo->menuAction()->setVisible(false);
    ppmiBatchJob->setVisible(false);
}

// ---- Send To

std::vector<std::string> TfmMain::SelectEventSources() {
    TfmEventSourceSelect dialog(this, FSvcCfg->SourceList());
    // A cancelled dialog gives an empty list, which SendToItemClick treats as nothing to send.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.SelectedSources();
}

void TfmMain::SendToItemClick(QAction* ASender) {
    const std::vector<int> records = SelectedRecordIndices();
    // The selection is checked before the settings are read, so an empty selection never touches
    // the settings file.
    if (records.empty()) {
        TMessageBoxes::ShowError(this, "You must select a message.");
        return;
    }
    const TServiceAddress address = LoadServiceAddress();

    std::vector<std::string> targets;
    const int tag = ASender->data().toInt();
    const TEventSourceList& sources = FSvcCfg->SourceList();
    if (tag == SendToAllTag) {
        for (int i = 0; i < sources.Count(); ++i) targets.push_back(sources[i].WriterKey());
    } else if (tag == SendToSelectedTag) {
        targets = SelectEventSources();
    } else {
        // Any other tag indexes the source list the menu was built from; btnConnectClick rebuilds
        // the menu each time it replaces the configuration.
        targets.push_back(sources[tag].WriterKey());
    }
    // No targets means no request. This happens with All and no sources, or with a cancelled
    // selection.
    if (targets.empty()) return;

    TEventLogMessageList messages;
    for (const int record : records) {
        // Each record is copied, and the targets are appended after any SendTo entries it already
        // has, so the grid's records stay unchanged. For example, 3 rows and 2 targets post 3
        // messages, each with 2 added entries.
        TEventLogMessage message = FDataSource->Messages()[record];
        message.SendTo().insert(message.SendTo().end(), targets.begin(), targets.end());
        messages.Add(std::move(message));
    }

    const auto client = MakeClient(address, "MessageSet");
    TFileLogger::Info("POST %d messages to %s", messages.Count(), client->FullURL());
    // One POST carries the whole set as a JSON array.
    WaitForService([&] { return client->Post(messages.AsJsonArrayString()); });
    if (client->ResponseCode() == 200)
        TFileLogger::Info("Posted %d message(s) to engine for distribution to %d channels(s).", messages.Count(),
                          static_cast<int>(targets.size()));
    else
        TFileLogger::Error("Error posting message set to %s. Error Code %d: %s", client->FullURL(),
                           client->ResponseCode(), client->ResponseText());
}

// ---- Create Batch Job

void TfmMain::ppmiBatchJobClick() {
    const std::vector<int> records = SelectedRecordIndices();
    if (records.empty()) {
        TMessageBoxes::ShowError(this, "You must select at least one message.");
        return;
    }
    const TServiceAddress address = LoadServiceAddress();

    TEventLogMessageBatch batch;
    {
        // The dialog lives only in this block; cancelling it returns before any request is sent.
        TfmBatchSettings dialog(this, FSvcCfg->SourceList());
        if (dialog.exec() != QDialog::Accepted) return;
        batch.SetBatchSettings(dialog.BatchSettings());
    }
    // Records are added in displayed order, as SelectedRecordIndices returns them.
    for (const int record : records) batch.Messages().Add(FDataSource->Messages()[record]);

    const auto client = MakeClient(address, "batch");
    TFileLogger::Info("PUT %d messages to %s", batch.Messages().Count(), client->FullURL());
    WaitForService([&] { client->Put(batch.AsJson()); });
    if (client->ResponseCode() == 200)
        TFileLogger::Info("Put batch of %d message(s) to engine.", batch.Messages().Count());
    else
        TFileLogger::Error("Error puting batch to %s. Error Code %d: %s", client->FullURL(), client->ResponseCode(),
                           client->ResponseText());
}

// ---- Terminate Batch

void TfmMain::btnQueryBatchesClick() {
    const TServiceAddress address = LoadServiceAddress();

    std::string body;
    {
        const auto client = MakeClient(address, "batch");
        TFileLogger::Info("GET %s", client->FullURL());
        // A non-200 answer is logged and returns before the dialog opens.
        body = WaitForService([&] { return client->Get(); });
        if (client->ResponseCode() != 200) {
            TFileLogger::Error("Error puting batch to %s. Error Code %d: %s", client->FullURL(), client->ResponseCode(),
                               client->ResponseText());
            return;
        }
    }
    // A blank answer is only logged; it is still parsed and the dialog still opens.
    if (IsBlank(body)) LogError("Get Returned empty.");

    std::string batchName;
    {
        TEventLogBatchSettingsList batches;
        batches.SetAsJsonArray(body);
        TfmTerminateBatch dialog(this, batches);
        // batchName stays empty when the dialog is cancelled, which ends the command below.
        if (dialog.exec() == QDialog::Accepted) batchName = dialog.BatchName();
    }
    if (IsBlank(batchName)) return;

    // Percent-encoded, so that a name with blanks or "%" still makes a valid target; the
    // service matches the name as sent first, then decoded.
    const auto client = MakeClient(address, "batch/" + PercentEncodePathSegment(batchName));
    TFileLogger::Info("DELETE %s", client->FullURL());
    // The answer's text is logged on success.
    const std::string answer = WaitForService([&] { return client->Delete(); });
    if (client->ResponseCode() == 200)
        TFileLogger::Error("Delete succeded. Response String: %s", answer);
    else
        TFileLogger::Error("Error puting batch to %s. Error Code %d: %s", client->FullURL(), client->ResponseCode(),
                           client->ResponseText());
}
