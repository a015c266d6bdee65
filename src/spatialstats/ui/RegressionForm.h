#pragma once
// The "Regression" dialog: the dependent field of each ticked layer regressed
// on its independent field, by a straight line (slope, intercept, R squared,
// standard error, t and F tests) or a least-squares polynomial, with report
// lines and charts in the dialog's results window; and the small "Regression
// Fields" dialog that gives a layer's fields their roles.
#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRShapeList;

class TFormRegressionFields : public QDialog {
    Q_OBJECT
public:
    explicit TFormRegressionFields(QWidget* parent = nullptr);
    QListWidget* ListIndependent;
    QListWidget* ListDependent;
    QPushButton* ButtonClose;
    // Lists the layer's fields and selects those with the roles 1 and 2.
    void SetLayer(TKVRShapeList* layer);

private:
    void Choose(QListWidget* list, int role);
    TKVRShapeList* m_layer = nullptr;
    bool m_filling = false;
};

class TFormRegression : public QDialog {
    Q_OBJECT
public:
    explicit TFormRegression(QWidget* parent = nullptr);
    ~TFormRegression() override;

    TFrameSelectedShapes* Frame;
    QTabWidget* PageControl;
    QRadioButton *RadioLinear, *RadioPolynomial;
    QCheckBox* CheckBoxScale;
    QSpinBox* SpinEditDegree;
    QCheckBox *CheckBoxPlotGraphs, *CheckBoxPrintStatistics;
    QComboBox* ComboBoxModifiers;
    QPushButton* ButtonVariables;
    std::unique_ptr<TFormGenericResults> Results;
    // Shows the fields dialog (tests fill it and close it themselves).
    std::function<void(TFormRegressionFields& dialog)> ExecFields;

    void VariablesClick();
    bool Calculate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateEnabled();
    void Linear(TKVRShapeList* layer, const QString& x, const QString& y);
    void Polynomial(TKVRShapeList* layer, const QString& x, const QString& y);
    bool m_saved = false;
};
