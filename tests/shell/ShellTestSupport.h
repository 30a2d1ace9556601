#pragma once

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

} // namespace shelltest
