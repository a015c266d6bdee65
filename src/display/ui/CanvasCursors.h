#pragma once
// The canvas's cursors of our own drawing, kept as resources: every tool
// mode's cursor and the two hover states, by name and by screen number.
#include <QCursor>
#include <QString>

// The named cursor; the cross for an empty or unknown name, the arrow for "arrow".
QCursor CanvasCursor(const QString& name);
// The cursor registered under a screen cursor number (-1445 ... -1465).
QCursor CanvasCursorByNumber(int number);
