#pragma once
// The "Web Service" window: loads the active service's description, shows the input
// form it describes, sends the query (or posts a table) and hands the records of
// the answer over as a new point layer. Every unusable answer ends in the error
// window, and the layer is then freed.
#include "app/WebServiceDataXML.h"
#include "app/WebServiceFormXML.h"
#include "app/WebServiceRequest.h"
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QProgressBar;
class QSplitter;
class QTextBrowser;
class QToolBar;
class TKVRDataFields;
class TKVRShapeList;
class TRYNRegIniFile;

// "Web Service Error": the answer as plain text, tags visible.
class TFormWebServiceError : public QDialog {
public:
    TFormWebServiceError(const QString& text, QWidget* parent = nullptr);
    QString Text() const;
};

class TFormWebService : public QDialog {
public:
    static constexpr int RetryResult = 2; // ends the window so that the opener reopens it

    TFormWebService(TRYNRegIniFile& store, QWidget* parent = nullptr);
    ~TFormWebService() override;

    // Receives the new layer (ownership passes).
    std::function<void(TFormWebService&, std::unique_ptr<TKVRShapeList>)> OnDataReceived;
    // Gives the table whose records are posted, or null.
    std::function<TKVRDataFields*(TFormWebService&)> OnDataProvider;
    // Shows an unusable answer; by default the modal error window.
    std::function<void(const QString&)> OnShowError;
    // Shows a dialog modally (the services editor); by default exec().
    std::function<int(QDialog&)> ExecDialog;

    const TWebServiceFormXML& Description() const { return m_description; }
    QWidget* InputPanel() const { return m_panel; }
    QAction* DataAction() const { return m_data; }
    QAction* HelpAction() const { return m_help; }
    QAction* EditServicesAction() const { return m_edit; }
    QString InfoText() const;
    bool Busy() const { return m_running != nullptr; }
    // Loads the active service's description (done once, when first shown).
    void LoadDescription();
    // "&Data": queries, or posts when the description says POST.
    void SendData();

protected:
    void showEvent(QShowEvent* event) override;
    // Keeps the window's bounds, the "&Help" toggle and the input form's values.
    void done(int result) override;

private:
    void ShowWebServiceError(const QString& text);
    void SetInfo(const QString& text, bool busy);
    void EnableToolbar(bool on);
    void Query();
    void Post();
    void OnQueryDone(THttpThread& request);
    void OnPostDone(THttpThread& request);
    void ShowControlHelp(QWidget* control);
    void ToggleHelp(bool on);

    TRYNRegIniFile& m_store;
    TWebServiceFormXML m_description;
    TWebServiceDataXML m_data_xml;
    QString m_caption;
    bool m_loadedOnce = false;
    int m_helpAdded = 0; // width the last click on "&Help" added
    std::unique_ptr<TKVRShapeList> m_layer;
    QPointer<THttpThread> m_running;
    QToolBar* m_toolbar = nullptr;
    QAction* m_exit = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_edit = nullptr;
    QAction* m_data = nullptr;
    QAction* m_help = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_infoPanel = nullptr;
    QLabel* m_info = nullptr;
    QProgressBar* m_busy = nullptr;
    QSplitter* m_splitter = nullptr;
    QTextBrowser* m_helpPane = nullptr;
};
