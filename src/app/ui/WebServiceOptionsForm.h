/*
 * Declares a modal editor that works on the caller's settings store through a service list of its
 * own. The store is held by reference and must outlive the window, because closing still writes
 * the bounds to it. The accessors hand out the live widgets, which stay owned by the dialog.
 */
#pragma once
// "Web Service Properties": the editor of the configured web services.
#include "app/WebServiceSettings.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class TRYNRegIniFile;

class TFormWebServiceOptions : public QDialog {
public:
    TFormWebServiceOptions(TRYNRegIniFile& store, QWidget* parent = nullptr);
    // The service shown first (the caller's active service).
    void SetCaption(const QString& caption);

    QComboBox* Services() const { return m_services; }
    QLineEdit* CaptionEdit() const { return m_caption; }
    QLineEdit* SourceEdit() const { return m_source; }
    QLineEdit* PortEdit() const { return m_port; }
    QDoubleSpinBox* TimeoutEdit() const { return m_timeout; }
    QCheckBox* UseProxy() const { return m_useProxy; }
    QLineEdit* ProxyServer() const { return m_proxyServer; }
    QLineEdit* ProxyPort() const { return m_proxyPort; }
    QLineEdit* UserName() const { return m_userName; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* ApplyButton() const { return m_apply; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* NewButton() const { return m_new; }

protected:
    void done(int result) override;

private:
    void Show(const QString& caption);
    // Answers false for an invalid caption or when the list's Save() does.
    bool SaveService();
    void OnEdited(bool captionEdited);
    void OnChosen(int index);
    void EnableProxy(bool on);

    TRYNRegIniFile& m_store;
    TWebServiceList m_list;
    // True while code fills the widgets; OnEdited() and OnChosen() then return at once.
    bool m_loading = false;
    // Set by typing in the caption, cleared by showing or saving a service; it decides whether
    // overwriting an existing service needs a question.
    bool m_captionChanged = false;
    QString m_shown;
    QComboBox* m_services = nullptr;
    QLineEdit* m_caption = nullptr;
    QLineEdit* m_source = nullptr;
    QLineEdit* m_port = nullptr;
    QDoubleSpinBox* m_timeout = nullptr;
    QCheckBox* m_useProxy = nullptr;
    QLineEdit* m_proxyServer = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_new = nullptr;
};
