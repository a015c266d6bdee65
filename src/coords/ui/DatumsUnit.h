#pragma once
// The projections and datums dialog, the seven projection parameter dialogs
// and the datum list window.
#include "helplauncher/RynHelp.h"
#include "coords/ui/DatumList.h"
#include "coords/ui/ProjectionParameters.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QLabel;
class TKVRProjection;
class TKVRTransformProjections;
class TRYNRegIniFile;

// A dialog with a help topic routed to RYNOnHelp.
class TProjectionDialogBase : public QDialog {
public:
    TProjectionDialogBase(QWidget* parent, const QString& topic);
    TRYNOnHelp RYNOnHelp;
    const QString& HelpTopic() const { return m_Topic; }
    void Help();

protected:
    QPushButton* AddHelpButton(const QString& caption);

private:
    QString m_Topic;
};

// "Datums List": the rows of the datum file; a double-click accepts.
class TFormDatumsList : public TProjectionDialogBase {
public:
    explicit TFormDatumsList(QWidget* parent = nullptr, const QString& fileName = DatumListFileName());
    // Selects the projection's row (see TDatumList::SelectDatum) and shows it.
    void SelectDatum(const TKVRProjection& projection);
    // The selected row, or nullptr.
    const TDatumEntry* Selected() const;
    QTreeWidget* ListViewDatums = nullptr;
    const TDatumList& List() const { return m_List; }

private:
    TDatumList m_List;
};

// A box that reads an angle; the space bar types the next sign, leaving the box
// completes the sign.
class TAngleEdit;

class TLatLongParams : public TProjectionDialogBase {
public:
    explicit TLatLongParams(QWidget* parent = nullptr);
    void Load(const TProjectionParameters& p);
    void Store(TProjectionParameters& p) const;
    QRadioButton* Buttons[4] = {};
    QLabel* ExampleLabel = nullptr;
    QLabel* ResultLabel = nullptr;

private:
    void ShowExample();
};

class TUTMParams : public TProjectionDialogBase {
public:
    explicit TUTMParams(QWidget* parent = nullptr);
    void Load(const TProjectionParameters& p);
    void Store(TProjectionParameters& p) const;
    void accept() override;
    QSpinBox* SpinEditZone = nullptr;
    QSpinBox* SpinEditWidth = nullptr;
    QLineEdit* EditFalseNorthing = nullptr;
    QLineEdit* EditFalseEasting = nullptr;

private:
    int m_PreviousWidth = 6;
};

// Albers and Lambert share their controls.
class TConicParams : public TProjectionDialogBase {
public:
    TConicParams(QWidget* parent, const QString& caption, const QString& topic);
    void Load(const TConicParameters& p);
    void Store(TConicParameters& p) const;
    // "&Close" (also Escape): checks the false origin and the parallels, then
    // closes with OK; a failed check keeps the dialog open.
    void accept() override;
    QPushButton* CloseButton = nullptr;
    QLineEdit* EditPhi1 = nullptr;
    QLineEdit* EditPhi2 = nullptr;
    QLineEdit* EditMeridian = nullptr;
    QLineEdit* EditOrigin = nullptr;
    QLineEdit* EditFalseX = nullptr;
    QLineEdit* EditFalseY = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
class TAlbertParams : public TConicParams {
public:
    explicit TAlbertParams(QWidget* parent = nullptr);
};
class TLambertParams : public TConicParams {
public:
    explicit TLambertParams(QWidget* parent = nullptr);
};

// Mercator and stereographic share the "Central Meridian:" box of degrees,
// minutes and seconds spins.
class TMeridianParams : public TProjectionDialogBase {
public:
    TMeridianParams(QWidget* parent, const QString& caption, const QString& topic);
    QSpinBox* SpinDegrees = nullptr;
    QSpinBox* SpinMinutes = nullptr;
    QSpinBox* SpinSeconds = nullptr;

protected:
    // The box holding the three spins, for the dialog's layout.
    QWidget* MeridianBox() const { return m_MeridianBox; }
    void LoadMeridian(int degrees, int minutes, int seconds);
    void StoreMeridian(int& degrees, int& minutes, int& seconds) const;

private:
    QWidget* m_MeridianBox = nullptr;
};

class TMercatorParams : public TMeridianParams {
public:
    explicit TMercatorParams(QWidget* parent = nullptr);
    void Load(const TProjectionParameters& p);
    void Store(TProjectionParameters& p) const;
    // "&Close": the two number checks, then OK. Enter closes with OK unchecked.
    void accept() override;
    QLineEdit* EditFalseNorthing = nullptr;
    QLineEdit* EditFalseEasting = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TStereographicParams : public TMeridianParams {
public:
    explicit TStereographicParams(QWidget* parent = nullptr);
    void Load(const TProjectionParameters& p);
    void Store(TProjectionParameters& p) const;
    QSpinBox* SpinParallel = nullptr;
};

class TFormDatumShift : public TProjectionDialogBase {
public:
    explicit TFormDatumShift(QWidget* parent = nullptr);
    void Load(const TProjectionParameters& p);
    void Store(TProjectionParameters& p) const;
    void accept() override;
    QLineEdit* EditNorth = nullptr;
    QLineEdit* EditEast = nullptr;
};

// "Projections and Datums": edits copies of a converter's source and target;
// "&Apply" commits them and writes the settings, anything else leaves the
// converter as it was.
class TFormProjections : public TProjectionDialogBase {
public:
    // store: the settings store, or nullptr for none.
    explicit TFormProjections(QWidget* parent = nullptr, TRYNRegIniFile* store = nullptr);
    ~TFormProjections() override;

    // The converter edited (the form's own unless replaced; not owned then).
    TKVRTransformProjections& Converter() { return *m_Converter; }
    void SetConverter(TKVRTransformProjections* converter);

    // The copies being edited.
    TKVRProjection& EditedSource() { return *m_Source; }
    TKVRProjection& EditedTarget() { return *m_Target; }

    // Parameters... of one side: the dialog modally when show is true, else
    // its current values; false when nothing was applied.
    bool ApplyParameters(TProjectionSide side, bool show);
    // Datum List... of one side, shown modally.
    void PickDatum(TProjectionSide side);
    // Applies the datum list's selected row to one side (as on Accept).
    bool AcceptDatum(TProjectionSide side);
    // "&Apply".
    void Apply();

    QComboBox* FromProjectionComboBox = nullptr;
    QComboBox* ToProjectionComboBox = nullptr;
    QPushButton* FromParamsButton = nullptr;
    QPushButton* ToParamsButton = nullptr;
    QComboBox* ComboBoxHemisphere = nullptr;
    QComboBox* ComboBoxPolarHemisphere = nullptr;
    QPlainTextEdit* RichEditFromDatum = nullptr;
    QPlainTextEdit* RichEditToDatum = nullptr;
    QPushButton* BitBtnFromDatum = nullptr;
    QPushButton* BitBtnToDatum = nullptr;
    QPushButton* DatumShiftButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* CancelButton = nullptr;

    TFormDatumsList* DatumsList = nullptr;
    TLatLongParams* LatLongParams = nullptr;
    TUTMParams* UTMParams = nullptr;
    TAlbertParams* AlbertParams = nullptr;
    TLambertParams* LambertParams = nullptr;
    TMercatorParams* MercatorParams = nullptr;
    TStereographicParams* StereographicParams = nullptr;
    TFormDatumShift* DatumShift = nullptr;

    // The projection list text and datum name of each side, for summaries.
    QString SideSummary(TProjectionSide side) const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void TakeCopies();
    void ShowSides();
    void ProjectionChanged(TProjectionSide side);
    void ShowDatum(TProjectionSide side);
    std::unique_ptr<TKVRProjection>& Side(TProjectionSide side) { return side == TProjectionSide::Source ? m_Source : m_Target; }

    TRYNRegIniFile* m_Store = nullptr;
    std::unique_ptr<TKVRTransformProjections> m_Own;
    TKVRTransformProjections* m_Converter = nullptr;
    std::unique_ptr<TKVRProjection> m_Source;
    std::unique_ptr<TKVRProjection> m_Target;
    TProjectionParameters m_Params;
    bool m_Updating = false;
};
