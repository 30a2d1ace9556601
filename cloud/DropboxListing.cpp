/*
 * Feeds each page of a folder listing through take, which checks the page's shape and bounds,
 * appends its entries, and answers More with a fresh cursor, Done, or Failed through fail. Once
 * fail has set the error and dropped the entries, every later take answers Failed, so the caller
 * only reads error() and stops asking.
 */
#include "DropboxListing.h"

#include <QJsonArray>
#include <QJsonObject>

DropboxListing::Step DropboxListing::fail(const QString& error)
{
    error_ = error;
    entries_.clear();
    return Step::Failed;
}

DropboxListing::Step DropboxListing::take(const QJsonValue& page)
{
    if (!error_.isEmpty())
        return Step::Failed;
    // pages_ counts up before the check, so with maxPages_ at 1000 the thousandth page is taken
    // and the 1001st fails.
    if (++pages_ > maxPages_)
        return fail(QStringLiteral("the listing has more than %1 pages").arg(maxPages_));
    if (!page.isObject())
        return fail(QStringLiteral("the server's listing is not a JSON object"));
    const QJsonObject answer = page.toObject();
    const QJsonValue list = answer.value(QStringLiteral("entries"));
    if (!list.isArray())
        return fail(QStringLiteral("the server's listing has no entries"));
    const QJsonArray array = list.toArray();
    // Checked before any entry of this page is appended, so a page that would pass the bound adds
    // nothing.
    if (entries_.size() + array.size() > maxEntries_)
        return fail(QStringLiteral("the listing has more than %1 entries").arg(maxEntries_));
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return fail(QStringLiteral("the server's listing holds an entry that is no object"));
        const QJsonObject object = value.toObject();
        const DropboxEntry entry = DropboxEntry::fromJson(object);
        if (entry.kind == DropboxEntry::File || object.contains(QStringLiteral("size"))) {
            const QJsonValue size = object.value(QStringLiteral("size"));
            // The size must be a non-negative JSON number equal to entry.size. A file without one
            // fails, and so does a folder carrying a size that does not match; 12.5 against an
            // entry size of 12 fails.
            if (!size.isDouble() || size.toDouble() < 0 || double(entry.size) != size.toDouble())
                return fail(QStringLiteral("the server's listing gives %1 a wrong size")
                                .arg(entry.pathDisplay));
        }
        entries_.append(entry);
    }
    const QJsonValue more = answer.value(QStringLiteral("has_more"));
    if (!more.isUndefined() && !more.isBool())
        return fail(QStringLiteral("the server's listing is malformed"));
    // A missing has_more reads as false, so a page without it ends the listing as Done.
    if (!more.toBool())
        return Step::Done;
    cursor_ = answer.value(QStringLiteral("cursor")).toString();
    if (cursor_.isEmpty())
        return fail(QStringLiteral("the server's listing has more pages but no cursor"));
    // Cursors are remembered for the whole listing; a server handing back one already seen would
    // otherwise make the listing loop forever.
    if (cursors_.contains(cursor_))
        return fail(QStringLiteral("the server's listing repeats a page"));
    cursors_.insert(cursor_);
    return Step::More;
}
