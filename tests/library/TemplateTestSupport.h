#pragma once

#include <QString>

// Helpers of the template, creation and reset tests.
namespace templatetest {

// The first column of the first row of `sql` on the bundle's file, as text; "" when none.
QString firstValue(const QString& bundle, const QString& sql);
// The rows of `table` in a single database file; -1 when it cannot be read.
qint64 countRows(const QString& file, const QString& table);
// Points the library at the templates the build made, and empties `Models`; answers `Models`.
QString useBuiltTemplates();

} // namespace templatetest
