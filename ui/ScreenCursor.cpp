/*
 * Translates cursor values to Qt shapes and remembers the last one set, which decides how Qt's
 * override stack is changed.
 */
#include "ui/ScreenCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace velk {

namespace {

TCursor Current = crDefault;

Qt::CursorShape ShapeOf(TCursor Cursor)
{
    switch (Cursor) {
    case crCross: return Qt::CrossCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crDefault: break;
    }
    return Qt::ArrowCursor;
}

} // namespace

void SetScreenCursor(TCursor Cursor)
{
    if (Cursor == Current)
        return;
    // Qt stacks overrides: crCross then crSizeAll pushes once and then replaces the top, so one
    // restore removes it.
    if (Cursor == crDefault)
        QGuiApplication::restoreOverrideCursor();
    else if (Current == crDefault)
        QGuiApplication::setOverrideCursor(QCursor(ShapeOf(Cursor)));
    else
        QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(Cursor)));
    Current = Cursor;
}

TCursor ScreenCursor() { return Current; }

} // namespace velk
