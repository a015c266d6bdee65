/*
 * Hosts one docked widget at a time and hands it back through a callback when the window closes.
 * The button, Escape and the close box all end in closeEvent, because done only stores the result
 * and calls close, so CanClose can refuse any of them. Dock and Undock share m_docked, which goes
 * back to null if the widget is destroyed.
 */
#include "data/ui/OverlayDataForm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TFormOverlayData::TFormOverlayData(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormOverlayData"));
    setWindowTitle(QStringLiteral("Overlay Data"));
    setMinimumSize(200, 200);
    m_site = new QWidget(this);
    m_site->setObjectName(QStringLiteral("DockSite"));
    m_siteLayout = new QVBoxLayout(m_site);
    m_siteLayout->setContentsMargins(0, 0, 0, 0);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setDefault(true);
    auto* panel = new QHBoxLayout;
    panel->addStretch();
    panel->addWidget(ButtonClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_site, 1);
    layout->addLayout(panel);
    resize(480, 360);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormOverlayData::Dock(QWidget* Widget) {
    if (!Widget) return;
    if (m_docked && m_docked != Widget) Undock(nullptr);
    m_docked = Widget;
    // Docking arms the callback again, so a window that is reused after a close runs OnDockBack
    // once more for the newly docked widget.
    m_dockedBack = false;
    Widget->setParent(m_site);
    m_siteLayout->addWidget(Widget);
    Widget->show();
    QPointer<TFormOverlayData> self(this);
    connect(Widget, &QObject::destroyed, this, [self](QObject* gone) {
        if (self && self->m_docked == gone) self->m_docked = nullptr;
    });
}

QWidget* TFormOverlayData::Undock(QWidget* NewParent) {
    QWidget* w = m_docked;
    if (!w) return nullptr;
    m_docked = nullptr;
    m_siteLayout->removeWidget(w);
    w->setParent(NewParent);
    return w;
}

void TFormOverlayData::done(int result) {
    setResult(result);
    close();
}

void TFormOverlayData::closeEvent(QCloseEvent* event) {
    if (CanClose && !CanClose()) {
        event->ignore();
        return;
    }
    if (!m_dockedBack) {
        // Set before the callback runs, so a second close made from inside OnDockBack skips this
        // block instead of handing the widget back twice.
        m_dockedBack = true;
        hide();
        if (OnDockBack) OnDockBack(this);
    }
    // The plain widget close: QDialog's would call reject() again.
    QWidget::closeEvent(event);
}

bool TFormOverlayData::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && OnActivate) OnActivate(this);
    return QDialog::event(event);
}
