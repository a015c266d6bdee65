#pragma once
// "Where Clause For Field: ": builds the condition text of one column of the query
// builder by picking values the database holds. The values come from
// "SELECT DISTINCT" with quoted names, read a batch at a time; NULL is listed as
// "(null)". Each pick adds "(alias.field <op> value)" with the driver's literal.
#include "helplauncher/RynHelp.h"
#include "data/SqlCursor.h"
#include "data/SqlWhereClause.h"

#include <QDialog>
#include <QSqlDatabase>

class QButtonGroup;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TRadioGroup;

class TFormSQLQueryWhere : public QDialog {
    Q_OBJECT
public:
    TRYNOnHelp RYNOnHelp;
    static QString HelpTopic() { return QStringLiteral("sqlwhere.htm"); }
    explicit TFormSQLQueryWhere(QWidget* parent = nullptr);

    // Set before each showing.
    QSqlDatabase Database;
    QString TableName;
    QString FieldName;
    QString Alias;
    void SetText(const QString& text);
    QStringList Lines() const;

    QListView* ListBoxDBFieldValues;
    TSqlResultModel* ValuesModel;
    QPushButton* BitBtnGetFieldValues;
    QButtonGroup* Comparisons;
    QList<QToolButton*> ComparisonButtons; // "<>", "<=", ">=", "=", ">", "<"
    TRadioGroup* RadioGroupAndOr;
    QPushButton* BitBtnAddField;
    QPlainTextEdit* MemoWhereSQL;
    QPushButton* Button1;
    TRadioGroup* RadioGroupIntraFieldOperator;
    QPushButton* ButtonClose;

    void BitBtnGetFieldValuesClick();
    void BitBtnAddFieldClick();
    void ButtonCloseClick();
    QString Comparison() const;
    void SetComparison(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TWhereClauseBuilder Builder() const;
};
