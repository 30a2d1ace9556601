/*
 * Runs a Dropbox restore on the calling thread. The downloaded folder is listed, foreign bundles
 * are looked for first, and then RestoreSwap takes over. The result holds one of three outcomes:
 * the foreign bundle names, success, or the write failure recorded on this thread during the swap.
 */
#include "LibraryRestore.h"

#include "OutsideDatabase.h"
#include "RestoreSwap.h"

#include <QDir>

LibraryRestore::Result LibraryRestore::restore(const QString& downloaded, const QString& databases,
                                               const QString& rescueParent,
                                               const std::function<bool()>& stopped)
{
    RestoreSwap::Request request;
    request.kind = CopyKind::DropboxRestore;
    request.source = downloaded;
    request.entries =
        QDir(downloaded)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    request.live = databases;
    request.rescueParent = rescueParent;
    request.stopped = stopped;
    Result result;
    // A download holding a foreign bundle returns before RestoreSwap runs, so no file is touched;
    // `ok` stays false and `failure` stays empty.
    result.foreign = OutsideDatabase::foreignBundlesIn(downloaded);
    if (!result.foreign.isEmpty())
        return result;
    FileFailure::clear(); // an earlier run's failure on this thread is not this one's
    // Only Restored counts as success; any other RestoreSwap result takes the failure that the
    // swap recorded.
    result.ok = RestoreSwap::run(request) == RestoreSwap::Result::Restored;
    if (!result.ok)
        result.failure = FileFailure::take();
    return result;
}
