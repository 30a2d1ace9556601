#pragma once

#include "DropboxTypes.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>

// The pages of one folder listing gathered into entries, bounded: a server that keeps saying
// "more", repeats a cursor, grows its pages without end or sends entries that are no entries
// ends the listing with an error instead of running on.
class DropboxListing {
public:
    static constexpr int kMaxPages = 1000;
    static constexpr qsizetype kMaxEntries = 500000;
    // Folders below the listed one that a walk of its tree goes into.
    static constexpr int kMaxDepth = 64;

    explicit DropboxListing(int maxPages = kMaxPages, qsizetype maxEntries = kMaxEntries)
        : maxPages_(maxPages), maxEntries_(maxEntries)
    {
    }

    enum class Step { More, Done, Failed };
    // One page's answer; More asks for the page of cursor().
    Step take(const QJsonValue& page);

    QString cursor() const { return cursor_; }
    QString error() const { return error_; }
    const QList<DropboxEntry>& entries() const { return entries_; }
    QList<DropboxEntry> takeEntries() { return std::exchange(entries_, {}); }

private:
    Step fail(const QString& error);

    int maxPages_;
    qsizetype maxEntries_;
    int pages_ = 0;
    QList<DropboxEntry> entries_;
    QSet<QString> cursors_;
    QString cursor_;
    QString error_;
};
