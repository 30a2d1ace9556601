#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// Gathers the bytes of one LIST reply as they arrive, within a bound on its bytes and on its
// lines: a server that never ends a listing is cut off with a clear error instead of filling
// memory.
class FtpListingGatherer {
public:
    // Far more than a device's folder of pictures lists (some 70 bytes a line).
    static constexpr qsizetype kMaxBytes = qsizetype(32) << 20;
    static constexpr qsizetype kMaxLines = 200000;

    enum Status { Gathering, TooLarge, TooManyLines };

    explicit FtpListingGatherer(qsizetype maxBytes = kMaxBytes, qsizetype maxLines = kMaxLines);

    // One piece as read: a line with its line feed, or part of one. Once past a bound, the
    // status says which and nothing more is taken.
    Status add(std::string_view piece);
    Status status() const { return status_; }
    const QByteArray& listing() const { return listing_; }
    QByteArray take() { return std::move(listing_); }
    qsizetype lines() const { return lines_; }

    // Why the listing of `path` was cut off; empty while gathering.
    QString refusalText(const QString& path) const;

private:
    qsizetype maxBytes_;
    qsizetype maxLines_;
    QByteArray listing_;
    qsizetype lines_ = 0;
    Status status_ = Gathering;
};
