#pragma once

#include <QString>
#include <QStringList>

// What the benchmarks share: files of a known size, and the yardstick tools timed.
namespace BenchFiles {

// Writes `size` bytes of a pattern that `seed` varies, making the missing parent folders.
bool writeFile(const QString& path, qint64 size, int seed);
// Seconds a program takes to run to a successful end; -1 when it fails.
double timedProcess(const QString& program, const QStringList& arguments);

} // namespace BenchFiles
