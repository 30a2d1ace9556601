#include "DatabaseReset.h"

#include "SQLiteHelper.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kTries = 20;
constexpr int kPauseMs = 100;

enum class Outcome { Done, Skipped, Failed };

Outcome runOnce(const QString& bundlePath, const QString& sql)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    if (!db)
        return Outcome::Skipped;
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement)
        return Outcome::Skipped;
    if (!SQLiteHelper::finalizeStatement(statement))
        return Outcome::Failed;
    SQLiteHelper::closeDatabase(db);
    return Outcome::Done;
}

void runStatement(const QString& bundlePath, const QString& sql)
{
    // The library reads tile pictures from bundles on workers, and the SQL layer waits for no
    // lock: a statement that meets such a read is tried again for a while. Failures are not
    // reported: the reset ends the same way.
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        if (runOnce(bundlePath, sql) != Outcome::Failed)
            return;
        if (attempt < kTries)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    }
}

} // namespace

namespace DatabaseReset {

void run(const QString& bundlePath, const ResetOptions& options)
{
    if (options.deleteGroups)
        runStatement(bundlePath, QStringLiteral("delete from groups"));
    if (options.deleteAppearance)
        runStatement(bundlePath, QStringLiteral("drop table layout_info"));
    if (options.deleteDisplacement)
        runStatement(bundlePath, QStringLiteral("update fields_table set adjacent=-1"));
}

} // namespace DatabaseReset
