// The projections and datums dialog driven offscreen: choosing a projection
// keeps the datum, a datum picked from the list, Apply, Cancel, and the
// parameter dialogs' checks.
#include "coords/ui/DatumsUnit.h"

#include "settings/ProgramIniFile.h"
#include "coords/ProjectionsUnit.h"
#include "model/ErrorReporter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class ProjectionDialogs : public testing::Test {
protected:
    void SetUp() override {
        auto reporter = std::make_unique<TRecordingReporter>();
        m_Reporter = reporter.get();
        m_Previous = SetErrorReporter(std::move(reporter));
        m_Store = std::make_unique<TRYNRegIniFile>(m_Dir.filePath(QStringLiteral("s.ini")), QStringLiteral("Ostrel"));
    }
    void TearDown() override { SetErrorReporter(std::move(m_Previous)); }
    TRecordingReporter* m_Reporter = nullptr;
    std::unique_ptr<TErrorReporter> m_Previous;
    QTemporaryDir m_Dir;
    std::unique_ptr<TRYNRegIniFile> m_Store;
};

// Closes the next modal dialog that appears with the given button caption.
void CloseNextModal(const QString& caption) {
    QTimer::singleShot(0, [caption] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_TRUE(w);
        for (auto* b : w->findChildren<QPushButton*>())
            if (b->text() == caption) {
                b->click();
                return;
            }
        FAIL() << "no button " << caption.toStdString();
    });
}

}  // namespace

TEST_F(ProjectionDialogs, UtmInFromKeepsTheDatumAndApplyCommits) {
    TFormProjections form(nullptr, m_Store.get());
    TKVRTransformProjections converter;
    converter.SetFromProjectionName(QStringLiteral("LatLon"));
    converter.Source().SetDatumName(QStringLiteral("NAD27"));
    converter.Source().SetEllipsoid(QStringLiteral("Clarke 1866"));
    converter.Source().DatumShiftX = -8;
    form.SetConverter(&converter);
    form.UTMParams->SpinEditZone->setValue(11);
    form.show();

    form.FromProjectionComboBox->setCurrentText(QStringLiteral("UTM"));
    EXPECT_EQ(form.EditedSource().ProjectionType(), TProjectionType::projUTM);
    EXPECT_EQ(form.EditedSource().DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(form.EditedSource().Ellipsoid(), QStringLiteral("Clarke 1866"));
    EXPECT_DOUBLE_EQ(form.EditedSource().MajorAxis(), 6378206.4);
    EXPECT_EQ(form.EditedSource().DatumShiftX, -8);
    // The converter is untouched until Apply.
    EXPECT_TRUE(converter.Source().IsGeographic());

    form.ApplyButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(converter.Source().ProjectionType(), TProjectionType::projUTM);
    EXPECT_EQ(converter.Source().DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("FromProjectionName"), QString()),
              QStringLiteral("UTM"));
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("FromDatum"), QString()),
              QStringLiteral("NAD27"));
}

TEST_F(ProjectionDialogs, CancelLeavesTheConverterAsItWas) {
    TFormProjections form(nullptr, m_Store.get());
    TKVRTransformProjections converter;
    converter.SetToProjectionName(QStringLiteral("Albers Equal Area"));
    converter.Target().SetFalseEasting(1000);
    converter.Target().SetCentralMeridian(0.5);
    form.SetConverter(&converter);
    form.show();
    form.ToProjectionComboBox->setCurrentText(QStringLiteral("Cassini"));
    form.ComboBoxPolarHemisphere->setCurrentIndex(1);
    form.CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(converter.Target().ProjectionType(), TProjectionType::projAlbersEqualArea);
    EXPECT_DOUBLE_EQ(converter.Target().FalseEasting(), 1000);
    EXPECT_DOUBLE_EQ(converter.Target().CentralMeridian(), 0.5);
    EXPECT_EQ(converter.Target().Pole(), TPole::poNorthing);
    EXPECT_EQ(converter.Source().Pole(), TPole::poNorthing);
    EXPECT_TRUE(m_Store->ReadString(QStringLiteral("Projections"), QStringLiteral("ToProjectionName"), QString()).isEmpty());
}

TEST_F(ProjectionDialogs, DatumPickedFromTheList) {
    TFormProjections form(nullptr, m_Store.get());
    form.show();
    auto* list = form.DatumsList->ListViewDatums;
    ASSERT_GT(list->topLevelItemCount(), 100);
    EXPECT_EQ(list->columnWidth(2), 200);
    int row = -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == QLatin1String("NAD27") &&
            list->topLevelItem(i)->text(2) == QLatin1String("USA - CONUS - onshore"))
            row = i;
    ASSERT_GE(row, 0);
    QTimer::singleShot(0, [list, row] {
        list->clearSelection();
        list->topLevelItem(row)->setSelected(true);
        QApplication::activeModalWidget()->findChildren<QPushButton*>().first()->click();  // &Accept
    });
    form.BitBtnToDatum->click();
    EXPECT_EQ(form.EditedTarget().DatumName(), QStringLiteral("NAD27"));
    EXPECT_EQ(form.EditedTarget().DatumShiftY, 160);
    EXPECT_EQ(form.RichEditToDatum->toPlainText(), QStringLiteral("NAD27\nClarke 1866\nUSA - CONUS - onshore"));
    EXPECT_EQ(form.SideSummary(TProjectionSide::Target), form.ToProjectionComboBox->currentText() + QStringLiteral("/NAD27"));
}

TEST_F(ProjectionDialogs, ParameterDialogsCheckTheirValues) {
    TFormProjections form(nullptr, m_Store.get());
    form.show();
    // UTM: width 6 → 3 rescales the zone.
    form.UTMParams->SpinEditZone->setValue(31);
    form.UTMParams->SpinEditWidth->setValue(3);
    EXPECT_EQ(form.UTMParams->SpinEditZone->maximum(), 120);
    EXPECT_EQ(form.UTMParams->SpinEditZone->value(), 62);
    EXPECT_FALSE(form.UTMParams->EditFalseEasting->isEnabled());

    // Albers: parallels out of order keep the dialog open with the message.
    form.FromProjectionComboBox->setCurrentText(QStringLiteral("Albers Equal Area"));
    form.AlbertParams->EditPhi1->setText(QStringLiteral("45"));
    form.AlbertParams->EditPhi2->setText(QStringLiteral("29.5"));
    CloseNextModal(QStringLiteral("&Close"));  // the parameter dialog itself
    QTimer::singleShot(10, [] {
        if (auto* box = QApplication::activeModalWidget()) box->close();  // the message
    });
    QTimer::singleShot(20, [&form] {
        form.AlbertParams->EditPhi2->setText(QStringLiteral("50"));
        form.AlbertParams->accept();
    });
    EXPECT_TRUE(form.ApplyParameters(TProjectionSide::Source, true));
    EXPECT_NEAR(form.EditedSource().StandardParallel_2(), 50 * M_PI / 180, 1e-15);
    EXPECT_EQ(m_Store->ReadString(QStringLiteral("Albers"), QStringLiteral("AlbersPhi2"), QString()), QStringLiteral("50"));
}
