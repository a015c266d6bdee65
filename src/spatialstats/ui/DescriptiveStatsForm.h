#pragma once
// The "Descriptive Statistics" dialog: tick the fields of each layer and the
// statistics to print; Calculate writes one block per ticked layer and field
// into the dialog's results window.
#include <QDialog>

#include <memory>

class QListWidget;
class QListWidgetItem;
class TFormGenericResults;
class TFrameSelectedShapes;
class TKVRShapeList;

class TDescriptiveStatsForm : public QDialog {
    Q_OBJECT
public:
    explicit TDescriptiveStatsForm(QWidget* parent = nullptr);
    ~TDescriptiveStatsForm() override;

    TFrameSelectedShapes* Frame;
    QListWidget* ListFields;
    QListWidget* ListStatistics;
    std::unique_ptr<TFormGenericResults> Results;

    // Fills the field list with the layer's fields, ticking those whose tag is 1.
    void SetFieldLayer(TKVRShapeList* layer);
    TKVRShapeList* FieldLayer() const { return m_layer; }
    bool Calculate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FieldTicked(QListWidgetItem* item);
    TKVRShapeList* m_layer = nullptr;
    bool m_filling = false;
    bool m_saved = false;
};
