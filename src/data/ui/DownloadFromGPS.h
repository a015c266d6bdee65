#pragma once
// "Download From GPS": downloads the waypoints (as points) or the track log (one
// line per track) of a Garmin or Magellan receiver into a layer of the current
// map canvas. The target is the one checked layer of the right kind in the
// dialog's legend; a watchdog ends a transfer that stops delivering.
#include "helplauncher/RynHelp.h"
#include "data/RynGarminGPS.h"

#include <QDialog>
#include <QTimer>

class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class TKVRDataFields;
class TKVRGISImage;
class TKVRLegend;
class TKVRShapeList;

class TFormDownloadFromGPS : public QDialog {
    Q_OBJECT
public:
    // Port: the line to the unit (a serial port when null).
    explicit TFormDownloadFromGPS(QWidget* parent = nullptr, std::unique_ptr<TGpsPort> Port = nullptr);
    ~TFormDownloadFromGPS() override;

    // Text: the label's "%s To :" formatted with the menu caption; the first "&"
    // is dropped. The title is the rest without "To :", e.g. "Download Waypoints".
    void SetTitle(const QString& Text);
    QString Title() const { return m_Title; }
    // Track mode lists line layers and downloads the track log.
    void SetTrackMode(bool Track);
    bool TrackMode() const { return m_TrackMode; }
    // The canvas whose layers the legend lists.
    void AttachCanvas(TKVRGISImage* Canvas);

    // Makes Name a column of Columns: "IDENTIFIER" (any case) a text column of
    // width 15, any other name a float column with 4 decimals when missing.
    static void EnsureGpsField(const QString& Name, TKVRDataFields& Columns);

    TRYNOnHelp RYNOnHelp;
    TRynGarminGPS& RynGarminGPS() { return *m_Gps; }
    TKVRShapeList* Target() const { return m_Target; }

    // Controls.
    QLabel* LabelTitle;
    TKVRLegend* KVRLegend;
    QPushButton* BitBtnNewShape;
    QFrame* PanelInfo;
    QLabel* LabelInfo;
    QProgressBar* Animate;
    QPushButton* BitBtnDownload;
    QPushButton* BitBtnClose;
    QPushButton* BitBtnGpsSetup;
    QPushButton* BitBtnOutputProperties;
    QPushButton* BitBtnHelp;
    QStackedWidget* Pages;
    QWidget* PageGPSData;
    QWidget* PageGPSSetup;
    QSpinBox* SpinEditPortTimeout;
    QComboBox* ComboBoxGPSModel;
    QComboBox* ComboBoxPort;
    QTimer Timer; // the watchdog

    // Handlers (public so that the main window and the tests can drive them).
    void BitBtnNewShapeClick();
    void BitBtnDownloadClick();
    void UpdateDownloadEnabled();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    std::unique_ptr<TRynGarminGPS> m_Gps;
    bool m_TrackMode = false;
    QString m_Title;
    TKVRShapeList* m_Target = nullptr;
    int m_TargetListener = -1;
    bool m_Activity = false;
    bool m_Transferring = false;

    void SetTarget(TKVRShapeList* Layer);
    TKVRShapeList* CheckedLayer(int* Count) const;
    void ShowInfo(const QString& Text);
    void HideInfo();
    void EndTransfer();
    void RynGarminGPSWaypoint(const QString& Identifier, TLatLong Position);
    void RynGarminGPSTrackPoint(TLatLong Position, bool NewTrack);
    void RynGarminGPSTransferCompleted();
    void TimerTimer();
};
