#pragma once
// A right click made through the window system, as the mouse makes it: the
// widget gets its press and, from the window, its context-menu event. Every
// pop-up menu the click opens is noted (its visible items, in order) and
// closed, whether it was opened with popup() or with a blocking exec().
#include <QAction>
#include <QApplication>
#include <QList>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

// The visible items of a menu, separators left out.
inline QStringList MenuItems(const QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) items << a->text();
    return items;
}

// Runs `act` and returns the items of each pop-up menu it opened, in the
// order they opened (waiting a moment for menus that open late).
inline QList<QStringList> MenusOpenedBy(const std::function<void()>& act) {
    QList<QStringList> menus;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&menus] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menus << MenuItems(menu);
            menu->close();
        }
    });
    probe.start();
    act();
    for (int i = 0; i < 30; ++i) QTest::qWait(10);
    return menus;
}

// Right-clicks `widget` (shown, in a shown window) at `pos`; returns the items
// of each menu the click opened, in the order they opened.
inline QList<QStringList> RightClickMenus(QWidget* widget, QPoint pos) {
    QWindow* window = widget->window()->windowHandle();
    const QPoint at = window->mapFromGlobal(widget->mapToGlobal(pos));
    // The menu opens on the press; the release comes once every menu is shut.
    const QList<QStringList> menus =
        MenusOpenedBy([window, at] { QTest::mousePress(window, Qt::RightButton, {}, at); });
    QTest::mouseRelease(window, Qt::RightButton, {}, at);
    QApplication::processEvents();
    return menus;
}
