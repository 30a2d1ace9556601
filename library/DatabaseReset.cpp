#include "DatabaseReset.h"

#include "OpenBundles.h"
#include "SQLiteHelper.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kTries = 20;
constexpr int kPauseMs = 100;

enum class Outcome { Done, Busy, Failed };

Outcome runOnce(const QString& bundlePath, const QString& table, const QString& sql)
{
    SqlConnection db = SQLiteHelper::openDbAtPath(bundlePath);
    if (!db)
        return Outcome::Failed;
    // A file whose tables cannot be listed is no database (or a damaged one).
    const std::optional<QStringList> tables = SQLiteHelper::tablesInDatabase(db);
    if (!tables)
        return Outcome::Failed;
    if (!tables->contains(table)) {
        SQLiteHelper::closeDatabase(db);
        return Outcome::Done; // nothing of that kind to reset
    }
    SqlStatement statement = SQLiteHelper::prepareSql(sql, db);
    if (!statement)
        return Outcome::Failed;
    if (!SQLiteHelper::finalizeStatement(statement))
        return Outcome::Busy;
    SQLiteHelper::closeDatabase(db);
    return Outcome::Done;
}

bool runStatement(const QString& bundlePath, const QString& table, const QString& sql,
                  const std::function<void()>& waiting)
{
    // The library reads tile pictures from bundles on workers, and the SQL layer waits for no
    // lock: a statement that meets such a read is tried again for a while.
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        switch (runOnce(bundlePath, table, sql)) {
        case Outcome::Done:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Busy:
            if (waiting)
                waiting();
            break;
        }
        if (attempt < kTries)
            std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
    }
    return false;
}

} // namespace

namespace DatabaseReset {

bool run(const QString& bundlePath, const ResetOptions& options,
         const std::function<void()>& waiting)
{
    // A window's document is the bundle's one writer: nothing is run beside it.
    if (OpenBundles::isHeld(bundlePath)) {
        qWarning("%s is open in a window: not reset", qPrintable(bundlePath));
        return false;
    }
    bool ok = true;
    if (options.deleteGroups)
        ok = runStatement(bundlePath, QStringLiteral("groups"),
                          QStringLiteral("delete from groups"), waiting) &&
             ok;
    if (options.deleteAppearance)
        ok = runStatement(bundlePath, QStringLiteral("layout_info"),
                          QStringLiteral("drop table layout_info"), waiting) &&
             ok;
    if (options.deleteDisplacement)
        ok = runStatement(bundlePath, QStringLiteral("fields_table"),
                          QStringLiteral("update fields_table set adjacent=-1"), waiting) &&
             ok;
    return ok;
}

} // namespace DatabaseReset
