// The small windows of the help viewer: find, picture and about.
#pragma once

#include <QDialog>
#include <QImage>

class QCheckBox;
class QLineEdit;
class QTextBrowser;

// Searches downwards only; whole words and direction are not offered.
class THelpFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit THelpFindDialog(QWidget* parent = nullptr);
    QString FindText() const;
    bool MatchCase() const;
    void SetFindText(const QString& text);

signals:
    void FindNext();

private:
    QLineEdit* FText;
    QCheckBox* FCase;
};

// Shows a picture at its own size, on top of other windows.
class TImageForm : public QDialog {
    Q_OBJECT
public:
    TImageForm(const QImage& image, QWidget* owner);
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    static QString AboutHtml();
    QTextBrowser* View() const { return FView; }

private:
    QTextBrowser* FView;
};
