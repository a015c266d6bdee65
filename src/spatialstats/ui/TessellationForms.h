#pragma once
// The Delaunay triangulation dialog and the Voronoi polygons dialog: both run
// over the point layers ticked in their layer-selection frame.
#include <QDialog>

#include "helplauncher/RynHelp.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TFrameSelectedShapes;
class TKVRShapeList;
class TSpinEditDouble;

class TFormDelaunayTriangulation : public QDialog {
    Q_OBJECT
public:
    explicit TFormDelaunayTriangulation(QWidget* parent = nullptr);
    ~TFormDelaunayTriangulation() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    TSpinEditDouble* EditAlpha;
    QCheckBox *CheckBoxIgnoreBoundary, *CheckBoxAreas, *CheckBoxVertices, *CheckBoxPerimeters, *CheckBoxDraw;
    QComboBox *ComboBoxDelimiter, *ComboBoxModifiers;
    QPushButton* ButtonModifier;

    // "Calc&ulate": true when every ticked layer was triangulated.
    bool Calculate();
    // The delimiter chosen for the output-log lines.
    QString Delimiter() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};

class TVoronoiDiagramsForm : public QDialog {
    Q_OBJECT
public:
    explicit TVoronoiDiagramsForm(QWidget* parent = nullptr);
    ~TVoronoiDiagramsForm() override;

    TFrameSelectedShapes* FrameSelectedShapes;
    QTabWidget* PageControl;
    QCheckBox *CheckBoxVoronoi, *CheckBoxDelaunay, *CheckBoxNoEdgeTiles, *CheckBoxOutlineOnly, *CheckBoxStatistics;
    QSpinBox *SpinDataPercent, *SpinFrame;
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonModifier;

    bool Calculate();
    // "birds.shp" at 100 % gives "birds Voronoi 100%" and "birds.shp100% Delaunay".
    static QString VoronoiLayerName(const QString& sourceName, int percent);
    static QString DelaunayLayerName(const QString& sourceName, int percent);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;
};
