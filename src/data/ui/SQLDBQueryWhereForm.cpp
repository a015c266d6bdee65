/*
 * Runs the dialog that assembles the condition text of one column. The caller sets Database,
 * TableName, FieldName and Alias and loads the present text before showing it. Distinct values are
 * fetched on request into ValuesModel. Adding a condition packs the fields and the memo's lines
 * into a new TWhereClauseBuilder, lets it change the lines and writes them back, so the memo is
 * the one place where the clause is kept between steps. The close button runs a builder once more
 * and accepts, after which the caller reads Lines().
 */
#include "data/ui/SQLDBQueryWhereForm.h"

#include "controls/RadioGroup.h"
#include "display/ui/DialogHelp.h"
#include "model/ErrorReporter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDriver>
#include <QToolButton>
#include <QVBoxLayout>

TFormSQLQueryWhere::TFormSQLQueryWhere(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormSQLQueryWhere"));
    setWindowTitle(QStringLiteral("Where Clause For Field: "));
    setMinimumSize(390, 350);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ListBoxDBFieldValues = new QListView(this);
    ValuesModel = new TSqlResultModel(this);
    ListBoxDBFieldValues->setModel(ValuesModel);
    ListBoxDBFieldValues->setUniformItemSizes(true);
    BitBtnGetFieldValues = new QPushButton(QStringLiteral("Get Field Values"), this);

    auto* comparisons = new QGroupBox(QStringLiteral("Value Comparison:"), this);
    comparisons->setObjectName(QStringLiteral("GroupBoxComparisons"));
    auto* cmpLayout = new QGridLayout(comparisons);
    Comparisons = new QButtonGroup(this);
    Comparisons->setExclusive(true);
    const QStringList hints{QStringLiteral("Not Equal"),   QStringLiteral("Less Than or Equal To"),
                            QStringLiteral("Greater Than or Equal To"), QStringLiteral("Equal To"),
                            QStringLiteral("Greater Than"), QStringLiteral("Less Than")};
    const QStringList& captions = TWhereClauseBuilder::Comparisons();
    // The button id is the index into TWhereClauseBuilder::Comparisons(), and Comparison() and
    // SetComparison() depend on that. hints is read by the same index, so both lists must keep the
    // same order and length. Three buttons go in a row: i = 4 lands in row 1, column 1.
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QToolButton(comparisons);
        b->setText(captions[i]);
        b->setToolTip(hints[i]);
        b->setCheckable(true);
        b->setMinimumWidth(32);
        Comparisons->addButton(b, i);
        ComparisonButtons << b;
        cmpLayout->addWidget(b, i / 3, i % 3);
    }
    SetComparison(QStringLiteral("="));

    RadioGroupAndOr = new TRadioGroup(QString(), this);
    RadioGroupAndOr->setObjectName(QStringLiteral("RadioGroupAndOr"));
    RadioGroupAndOr->SetItems({QStringLiteral("AND"), QStringLiteral("OR")});
    RadioGroupAndOr->SetColumns(2);
    RadioGroupAndOr->SetItemIndex(0);
    BitBtnAddField = new QPushButton(QStringLiteral("Add"), this);

    MemoWhereSQL = new QPlainTextEdit(this);
    MemoWhereSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* whereLabel = new QLabel(QStringLiteral("Where:"), this);
    whereLabel->setBuddy(MemoWhereSQL);
    Button1 = new QPushButton(QStringLiteral("&Clear "), this);
    RadioGroupIntraFieldOperator = new TRadioGroup(QStringLiteral("Inter-Field Operator: "), this);
    RadioGroupIntraFieldOperator->setObjectName(QStringLiteral("RadioGroupIntraFieldOperator"));
    RadioGroupIntraFieldOperator->SetItems({QStringLiteral("AND"), QStringLiteral("OR")});
    RadioGroupIntraFieldOperator->SetColumns(2);
    RadioGroupIntraFieldOperator->SetItemIndex(0);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);

    auto* left = new QVBoxLayout;
    left->addWidget(ListBoxDBFieldValues, 1);
    left->addWidget(BitBtnGetFieldValues);
    auto* right = new QVBoxLayout;
    right->addWidget(comparisons);
    right->addWidget(RadioGroupAndOr);
    right->addWidget(BitBtnAddField);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto* bottomButtons = new QHBoxLayout;
    bottomButtons->addWidget(Button1);
    bottomButtons->addWidget(RadioGroupIntraFieldOperator, 1);
    bottomButtons->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(whereLabel);
    layout->addWidget(MemoWhereSQL, 1);
    layout->addLayout(bottomButtons);

    connect(BitBtnGetFieldValues, &QPushButton::clicked, this, &TFormSQLQueryWhere::BitBtnGetFieldValuesClick);
    connect(BitBtnAddField, &QPushButton::clicked, this, &TFormSQLQueryWhere::BitBtnAddFieldClick);
    connect(ListBoxDBFieldValues, &QListView::doubleClicked, this, &TFormSQLQueryWhere::BitBtnAddFieldClick);
    connect(Button1, &QPushButton::clicked, MemoWhereSQL, &QPlainTextEdit::clear);
    connect(ButtonClose, &QPushButton::clicked, this, &TFormSQLQueryWhere::ButtonCloseClick);
    InstallHelpKey(this, HelpTopic(), &RYNOnHelp);
}

// Drops the values fetched for the column shown before, since the same dialog object serves one
// column after another.
void TFormSQLQueryWhere::showEvent(QShowEvent* event) {
    ValuesModel->Clear();
    QDialog::showEvent(event);
}

void TFormSQLQueryWhere::SetText(const QString& text) { MemoWhereSQL->setPlainText(text); }

// Empty lines are dropped, so an empty memo gives an empty list and not a list with one empty
// string; "a", "", "b" gives two lines. A line holding only spaces is kept.
QStringList TFormSQLQueryWhere::Lines() const {
    QStringList lines = MemoWhereSQL->toPlainText().split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// checkedId() is -1 while no button is checked; the result is then an empty string.
QString TFormSQLQueryWhere::Comparison() const {
    const int id = Comparisons->checkedId();
    return id < 0 ? QString() : TWhereClauseBuilder::Comparisons().value(id);
}

// An unknown caption leaves the selection as it was. The group is exclusive, so checking one
// button releases the former one.
void TFormSQLQueryWhere::SetComparison(const QString& caption) {
    const int i = int(TWhereClauseBuilder::Comparisons().indexOf(caption));
    if (i >= 0) ComparisonButtons[i]->setChecked(true);
}

// The builder works on a snapshot: changes to its Lines reach the memo only when the caller writes
// them back. Without an open database there is no driver to ask, and a default quoter is used.
TWhereClauseBuilder TFormSQLQueryWhere::Builder() const {
    TWhereClauseBuilder b;
    b.TableName = TableName;
    b.FieldName = FieldName;
    b.Alias = Alias;
    b.Quoter = Database.isOpen() ? TSqlQuoter::ForDatabase(Database) : TSqlQuoter();
    b.Lines = Lines();
    return b;
}

void TFormSQLQueryWhere::BitBtnGetFieldValuesClick() {
    if (TableName.isEmpty() || FieldName.isEmpty() || !Database.isOpen()) {
        ReportError(QStringLiteral("Missing database or field name."), TMessageKind::mkWarning);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString sql;
    // Building the statement can throw for a name that cannot be quoted. Qt stacks override
    // cursors, so this path must restore the cursor too, or the wait cursor would stay on.
    try {
        sql = DistinctValuesSql(TSqlQuoter::ForDatabase(Database), TableName, FieldName);
    } catch (const ESqlIdentifierError& e) {
        QApplication::restoreOverrideCursor();
        ReportError(e.Message());
        return;
    }
    const bool ok = ValuesModel->SetQuery(Database, sql);
    QApplication::restoreOverrideCursor();
    if (!ok) ReportError(ValuesModel->LastError());
}

// Serves both the Add button and a double click on a value. With no current row the builder gets a
// null value and decides itself whether the comparison can do without one. A refusal leaves the
// memo untouched.
void TFormSQLQueryWhere::BitBtnAddFieldClick() {
    const QModelIndex current = ListBoxDBFieldValues->currentIndex();
    TWhereClauseBuilder b = Builder();
    // Holds the value for as long as AddCondition() uses the pointer to it.
    std::optional<TFieldValue> value;
    if (current.isValid())
        value = MakeFieldValue(Database.isOpen() ? Database.driver() : nullptr, ValuesModel->RawValue(current.row(), 0));
    const QString refused = b.AddCondition(Comparison(), value ? &*value : nullptr, RadioGroupAndOr->ItemIndex() == 1);
    if (!refused.isEmpty()) {
        ReportError(refused, TMessageKind::mkWarning);
        return;
    }
    MemoWhereSQL->setPlainText(b.Lines.join(QLatin1Char('\n')));
}

// Only this path accepts the dialog. Leaving it by the window's close box or Escape rejects it,
// and TQueryForm::EditWhere then keeps the old clause.
void TFormSQLQueryWhere::ButtonCloseClick() {
    TWhereClauseBuilder b = Builder();
    b.Close(RadioGroupIntraFieldOperator->ItemIndex() == 1);
    MemoWhereSQL->setPlainText(b.Lines.join(QLatin1Char('\n')));
    accept();
}
