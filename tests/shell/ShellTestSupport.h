#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace shelltest {

// Writes a small bundle "<name>" into the Databases folder: one main field "Name" and the given
// records. Answers the bundle path.
QString makeBundle(const QString& name, const QStringList& names = {QStringLiteral("Ada")});
// A bundle whose database.db is no SQLite file.
QString makeDamagedBundle(const QString& name);
// Waits until every background load of a database window has finished.
bool waitForLoads();
// Closed windows delete themselves later; lets that happen now and answers whether it did.
template <typename T> bool goneAfterClose(const QPointer<T>& window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
}

} // namespace shelltest
