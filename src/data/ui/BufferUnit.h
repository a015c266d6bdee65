#pragma once
// The "Circular Buffers" dialog: concentric buffer zones of a radius step
// around the shapes of the checked layers, one new polygon layer per ring,
// optionally filled from a two-colour ramp, inserted below their source layer.
#include <QDialog>

#include <cstdint>
#include <vector>

#include "model/GISShapeBase.h"
#include "model/ShapeColors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QGroupBox;
class QTabWidget;
class QToolButton;
class QPushButton;
class TFrameSelectedShapes;
class TKVRShapeList;
class TRYNRegIniFile;
class TSpeedButtonColor;

namespace BufferRules {
// Leaving the count box: the nearest integer, halves to even.
double RoundCount(double v);
// Spin steps: the count up from its floor, down from its ceiling (1 stays 1);
// the radius by 100, down only while the result stays above 0.
double CountUp(double v);
double CountDown(double v);
double RadiusUp(double v);
double RadiusDown(double v);
// The boxes as a count of at least 1 and a radius above 0; false with a
// message naming the box otherwise.
bool ReadBoxes(const QString& countText, const QString& radiusText, int& count, double& radius, QString& message);
// The buffer mode of a layer: 3 (one buffer per shape) for points without
// merging and for lines and polygons without continuous buffers, else the
// "Polygon Buffer" index (0 exterior, 1 interior, 2 both).
int BufferMode(int shapeType, bool mergePoints, bool continuous, int polygonIndex);
struct TBufferRing {
    QString Name;
    double Radius = 0;
    bool Filled = false;
    std::uint32_t BrushColor = 0, PenColor = 0;
};
// The rings of a layer, largest first: names, radii k x r for k = n..1, ramp
// colour k - 1 when filled, and the pen in the boundary colour or the brush colour.
std::vector<TBufferRing> PlanRings(const QString& layerName, int count, double radius, bool fill, std::uint32_t start,
                             std::uint32_t end, bool boundary, std::uint32_t boundaryColor,
                             std::uint32_t defaultBrush);
} // namespace BufferRules

class TBufferForm : public QDialog {
    Q_OBJECT
public:
    explicit TBufferForm(QWidget* parent = nullptr);
    ~TBufferForm() override;

    // "Data Point &Buffer": points only, "Polygon Buffer" hidden.
    void SetPointMode();
    // The layer types the list offers (points, lines and polygons unless set).
    void SetShapeTypes(TKVRShapeTypeSet types);
    // The settings store the placement and control values are kept in (none: nothing kept).
    TRYNRegIniFile* Store = nullptr;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QLineEdit *EditRadius, *EditCount;
    QToolButton *RadiusUp, *RadiusDown, *CountUp, *CountDown;
    QGroupBox* GroupPolygonBuffer;
    QRadioButton *RadioExterior, *RadioInterior, *RadioBoth;
    QCheckBox *CheckContinuous, *CheckMerge, *CheckBoundary, *CheckFill;
    TSpeedButtonColor *ButtonStart, *ButtonEnd, *ButtonBoundary;
    QLabel* Strip;
    QComboBox* ComboModifiers;
    QPushButton* ButtonModifier;
    TKVRShapeColors Ramp;

    void DrawStrip();
    void CountLeft();
    // "Calc&ulate": true when every ring of every layer was made.
    bool Calculate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    int polygonIndex() const;
    QString m_message;
};
