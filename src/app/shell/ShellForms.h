#pragma once
// The small windows of the main program: the agreement page, the quick tips,
// the close confirmation, the floating hosts of the legends, the output log,
// a canvas or the data frame, the layer chooser of "Spawn Canvas", the edge
// buffer and the about box.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextBrowser;
class QVBoxLayout;
class TRYNRegIniFile;

namespace ShellTexts {
// The key below the store's root that holds "ShowLegal".
QString LegalKey();
QString RegistryFailedText();
QString AgreementMissingText();
QString DeclinedText();
QString CloseQuestion();
QString QuickTipsMissingNote();
} // namespace ShellTexts

// Reads "ShowLegal" (true when absent); a store that cannot be read is reported
// once as "Can not access Windows registry.  Default values loaded." and gives true.
bool ReadShowLegal(TRYNRegIniFile& store);
// Stores "ShowLegal"; failures are ignored.
void WriteShowLegal(TRYNRegIniFile& store, bool value);

// The agreement step of the start-up: reads "ShowLegal" once (a store that
// cannot be read is reported once) and, while it is set, shows the agreement
// page through exec. The program starts, or ends because the user declined or
// because the page could not be loaded (which is reported).
enum class TAgreementResult { Start, Declined, PageMissing };
TAgreementResult RunAgreementPage(TRYNRegIniFile& store, const std::function<int(QDialog&)>& exec,
                                  const QString& pageFile = QString());

// The agreement page file: "<executable base name>lic.htm" in the program data folder.
QString AgreementFileName();
// The quick-tips page: "help/qt/quicktips.htm" below the program data folder.
QString QuickTipsFileName();

// "License Agreement": the agreement page with a choice to accept or decline.
// exec() answers Accepted (OK) when the user declined: the program then ends.
class TFormIntro : public QDialog {
    Q_OBJECT
public:
    // showLegal: the value the start-up read already (the page reads it itself
    // when none is given).
    explicit TFormIntro(TRYNRegIniFile& store, const QString& pageFile = AgreementFileName(),
                        QWidget* parent = nullptr, std::optional<bool> showLegal = std::nullopt);
    // False when the agreement page could not be loaded (the caller ends the program).
    bool PageLoaded() const { return m_loaded; }
    bool ShowLegal() const { return m_showLegal; }

    QTextBrowser* Viewer;
    QGroupBox* Group;
    QCheckBox* CheckBoxDontShow;
    QRadioButton* RadioDecline;
    QRadioButton* RadioAccept;
    QPushButton* ButtonContinue;

    void ContinueClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void StoreShowLegal();
    TRYNRegIniFile& m_store;
    bool m_showLegal = true;
    bool m_loaded = false;
};

// "Quick Tip": steps through the named anchors "1", "2", ... of the tips page.
class TQuickTipForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuickTipForm(const QString& pageFile = QuickTipsFileName(), QWidget* parent = nullptr);

    QTextBrowser* Pane;
    QCheckBox* CheckBoxDontShow;
    QPushButton *ButtonPrior, *ButtonNext, *ButtonClose;

    int Index() const { return m_index; }
    // The anchor numbers found in the page, in document order.
    const QList<int>& Anchors() const { return m_anchors; }
    void NextTip();
    void PriorTip();
    // A link of the page: help topics go to this handler.
    std::function<void(const QString& topic)> OnHelpTopic;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    void ScrollTo(int n);
    void LinkClicked(const QUrl& url);
    QString m_pageFile;
    QList<int> m_anchors;
    int m_index = 0;
};

// "Close Application": asks before the main window closes; the check box is
// stored as "Skip Close Query" however the window is closed.
class TFormCloseQuery : public QDialog {
    Q_OBJECT
public:
    TFormCloseQuery(TRYNRegIniFile& store, const QString& caption, QWidget* parent = nullptr);
    QLabel* Label;
    QPushButton *ButtonYes, *ButtonNo;
    QCheckBox* CheckBoxDontShow;
    // Yes or No (No for any other way of closing).
    bool AnsweredYes() const { return m_yes; }

    void done(int r) override;

private:
    TRYNRegIniFile& m_store;
    bool m_yes = false;
};

// A floating host: a stay-on-top tool window into which the main window moves a
// widget (the legends or the log; a canvas and the data frame float in the
// data module's "Overlay Data" window). Closing it raises
// OnDockBack, which takes the widgets back; the window is then freed.
class TFloatingHost : public QWidget {
    Q_OBJECT
public:
    TFloatingHost(const QString& caption, QWidget* owner, bool withCloseButton = false);
    // Puts the widget into the window, filling it.
    void Host(QWidget* widget);
    // The widgets hosted (still alive), in order.
    QList<QWidget*> Hosted() const;
    QVBoxLayout* Area() const { return m_area; }
    std::function<void(TFloatingHost*)> OnDockBack;
    std::function<void(TFloatingHost*)> OnActivate;
    // A close refused while this answers false (a command is running).
    std::function<bool()> CanClose;
    QPushButton* ButtonClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_area;
    QList<QPointer<QWidget>> m_hosted;
    bool m_docked = false;
};

// "Legend": the host of every legend while they float.
class TFormFloatingLegend : public TFloatingHost {
    Q_OBJECT
public:
    explicit TFormFloatingLegend(QWidget* owner);
};

// "Output Log": the host of the log while it floats, with "&Close".
class TFormOutputLog : public TFloatingHost {
    Q_OBJECT
public:
    explicit TFormOutputLog(QWidget* owner);
};

// "Spawn Shape Lists": chooses the layers moved or copied to a new canvas.
class TSpawnCanvasForm : public QDialog {
    Q_OBJECT
public:
    explicit TSpawnCanvasForm(QWidget* parent = nullptr);
    QListWidget* CheckListBox;
    QRadioButton *RadioMove, *RadioCopy;
    QPushButton *ButtonApply, *ButtonCancel;
    void AddLayerName(const QString& name);
    QList<int> CheckedIndices() const;
    bool CopyShapes() const;
    void ApplyClick();

private:
    void UpdateApply();
};

// "EdgeBuffer": the margin around the extent, 0 to 50 %.
class TEdgeBuffer : public QDialog {
    Q_OBJECT
public:
    explicit TEdgeBuffer(QWidget* parent = nullptr);
    QSpinBox* SpinEdit;
    QPushButton* ButtonClose;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The about box ("About QUEN"): name, version, update check, contact links and the agreement.
class TAboutOstrelForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutOstrelForm(QWidget* parent = nullptr);
    QLabel* LabelVersion;
    QLabel* LabelCheckUpdates;
    QTextBrowser* Pane;
    QPushButton *ButtonClose, *ButtonViewLicense;
    // Runs the update command; the link is disabled while this is unset.
    std::function<void()> OnCheckUpdates;
    void SetCheckUpdates(std::function<void()> handler);
    void ViewLicense();
    static QString VersionText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The help page of a window: F1 pressed anywhere in it opens that page (the
// main window listens for F1 on the application's behalf).
void SetHelpTopic(QWidget* window, const QString& topic);
// The help page of the window that holds widget; empty when it names none.
QString HelpTopicOf(const QWidget* widget);

// Links the program hands to the desktop: http, https and mailto.
bool IsSafeLink(const QUrl& url);
// Opens a link only when it is safe, in the desktop's browser or mail program;
// a desktop that cannot open it is reported. False when the link was refused.
bool OpenSafeLink(const QUrl& url);
