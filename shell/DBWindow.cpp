/*
 * Base window for one open database. It keeps a process-wide list of all such windows in creation
 * order and turns Qt focus, activation and close events into its own signals. The close event is
 * always accepted, and willClose is emitted last, since its receiver may destroy the window's
 * manager.
 */
#include "DBWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>

namespace {
QList<DBWindow*>& registry()
{
    static QList<DBWindow*> windows;
    return windows;
}
} // namespace

DBWindow::DBWindow(QWidget* parent) : QMainWindow(parent)
{
    registry().append(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Only focus moves that land inside this window are reported.
        if (now && now->window() == this)
            emit firstResponderChanged(now);
    });
}

DBWindow::~DBWindow()
{
    registry().removeAll(this);
}

QList<DBWindow*> DBWindow::allWindows()
{
    return registry();
}

QVariantMap DBWindow::restorableState() const
{
    return {{QStringLiteral("n"), windowTitle()}};
}

bool DBWindow::hasAttachedSheet() const
{
    const auto dialogs = findChildren<QDialog*>();
    for (const QDialog* dialog : dialogs) {
        // Only visible, window-modal child dialogs count as sheets.
        if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
            return true;
    }
    return false;
}

void DBWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The owner may drop the window's manager from here; nothing of this object is used after.
    emit willClose();
}

void DBWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            emit didBecomeKey();
        else
            emit didResignKey();
    }
}

#include "moc_DBWindow.cpp"
