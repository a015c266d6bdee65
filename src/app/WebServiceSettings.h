#pragma once
// The configured web services in the settings store: one set of sections per
// service, named by its caption (TabSheetWebServiceSource\<caption>,
// TabSheetWebServiceProxy\<caption>, PanelServices\<caption>), written and read
// here through explicit store calls. The proxy password goes to the keyring.
#include "app/WebServiceRequest.h"
#include <QString>
#include <QStringList>

class TRYNRegIniFile;

struct TWebServiceSettings {
    QString ServiceCaption;
    QString WebSource = QStringLiteral("http://");
    QString TargetPort = QStringLiteral("80");
    double Timeout = 90;
    bool Active = false;
    bool UseProxy = false;
    QString ProxyServer;
    QString ProxyPort;
    QString UserName;
    QString Password;
    int ListPosition = 0; // "DBComboBoxEhServices"
};

class TWebServiceList {
public:
    static const QString SourceSection; // "TabSheetWebServiceSource"
    static const QString ProxySection;  // "TabSheetWebServiceProxy"
    static const QString PanelSection;  // "PanelServices"
    static const QString OldServiceCaption; // "My Web Service"

    explicit TWebServiceList(TRYNRegIniFile& store) : m_store(store) {}
    // A caption names sections: empty, blank or holding "\" or "/" is refused.
    static bool IsValidCaption(const QString& caption);
    // The services' captions, in the store's order.
    QStringList Names();
    // The first service marked active; empty when none.
    QString ActiveService();
    TWebServiceSettings Read(const QString& caption);
    // Saves the service and makes it the active one; false (nothing written) for an
    // invalid caption.
    bool Save(const TWebServiceSettings& service);
    // Removes the service's sections; false (nothing removed) for an invalid caption.
    bool Delete(const QString& caption);
    // Converts the older single-service layout (values directly in
    // TabSheetWebServiceSource) once into the service "My Web Service".
    bool ConvertOldLayout();
    // The request settings of a service: its own port, time-out and proxy, each
    // falling back to the caption-less values.
    TWebRequestRecord Connection(const QString& caption);

private:
    TRYNRegIniFile& m_store;
};
