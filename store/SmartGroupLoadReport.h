#pragma once

#include <QString>
#include <QStringList>

// The smart groups whose rules a load of a bundle dropped because they no longer fit their
// field (a field gone or of another type, a choice past the list): the group may now list
// other records. Loads run on a worker and may read a bundle twice (a trial read first), so
// the names are kept by bundle until the window that shows it takes them to tell the user.
namespace SmartGroupLoadReport {

void add(const QString& bundlePath, const QString& groupName);
// The names reported for the bundle since the last call, each once, in order.
QStringList take(const QString& bundlePath);

} // namespace SmartGroupLoadReport
