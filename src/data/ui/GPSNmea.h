#pragma once
// "GPS Real Time Data": the live position of an NMEA receiver, shown in Lat/Lon
// or UTM, and handed to the main window (Add, or F6) to be added as a point to
// the selected point layer. One instance is kept by the main window; closing it
// hides it and disconnects.
#include "helplauncher/RynHelp.h"
#include "data/RynGarminGPS.h"

#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QAction;
class TKVRTransformProjections;

class TFormGPS : public QWidget {
    Q_OBJECT
public:
    explicit TFormGPS(QWidget* parent = nullptr, std::unique_ptr<TGpsPort> Port = nullptr);
    ~TFormGPS() override;

    // Set by the main window before each showing: adds the point (in the output
    // projection) to its selected layer.
    std::function<void(TFormGPS* Sender, double X, double Y)> OnAddPoint;
    TRYNOnHelp RYNOnHelp;

    TRynGarminGPS& RynGPS() { return *m_Gps; }
    TKVRTransformProjections& Transform() { return *m_Transform; }
    double CurrentX() const { return m_X; }
    double CurrentY() const { return m_Y; }
    QDateTime LastFix() const { return m_LastFix; }

    // Controls.
    QComboBox* ComboBoxOutputAs;
    QComboBox* ComboBoxPort;
    QLabel* LabelN;
    QLabel* LabelE;
    QPushButton* BitBtnAddToMap;
    QPushButton* BitBtnGPS;
    QPushButton* BitBtnProjectionParameters;
    QPushButton* BitBtnHelp;
    QPushButton* BitBtnClose;
    QSpinBox* SpinEditTimeOffset;
    QStatusBar* StatusBar;
    QAction* ActionConnectToGPS;
    QAction* ActionDisconnectGPS;
    QTimer TimerGPS;

    // Handlers (public so that the main window and the tests can drive them).
    void ComboBoxOutputAsChange();
    void ActionConnectToGPSExecute();
    void ActionDisconnectGPSExecute();
    void BitBtnAddToMapClick();
    void BitBtnProjectionParametersClick();
    void TimerGPSTimer();

signals:
    // The same hand-over as OnAddPoint, for Qt connections.
    void AddPointRequested(double X, double Y);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TRynGarminGPS> m_Gps;
    std::unique_ptr<TKVRTransformProjections> m_Transform;
    double m_X = 0;
    double m_Y = 0;
    bool m_HasFix = false; // m_X, m_Y hold a fix of this connection and projection
    QDateTime m_LastFix;

    void RynGPSWaypoint(const QString& Comments, TLatLong Position);
    void AddCurrentPoint();
    void BindGPSButton(bool connected);
};

class TKVRGISImage;
// Entry points for the main window's commands.
// "Download Waypoints" / "Download Tracklog": the dialog, modal, on Canvas's
// layers; MenuCaption is the menu item's caption. Returns true when the caller
// should refresh its canvas, legend and grid (always, as Close returns OK).
bool ExecuteDownloadFromGPS(QWidget* Parent, TKVRGISImage* Canvas, const QString& MenuCaption, bool TrackMode,
                            const TRYNOnHelp& Help);
// "Real Time NMEA Data": the one real-time window, made on first use; the
// caller sets OnAddPoint (or connects AddPointRequested) and shows it.
TFormGPS* RealTimeGPSWindow(QWidget* Parent);
