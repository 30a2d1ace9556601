/*
 * Gathers the pieces of a listing reply into one buffer while capping its bytes and line feeds.
 * Once a piece would pass either cap, the status stays at that refusal, later pieces are ignored,
 * and refusalText gives the matching translated message.
 */
#include "FtpListingGatherer.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

FtpListingGatherer::FtpListingGatherer(qsizetype maxBytes, qsizetype maxLines)
    : maxBytes_(maxBytes), maxLines_(maxLines)
{
}

FtpListingGatherer::Status FtpListingGatherer::add(std::string_view piece)
{
    if (status_ != Gathering)
        return status_;
    // Subtracting keeps the check free of overflow and refuses a piece whole. With maxBytes 10 and
    // 8 bytes held, a 3-byte piece gives TooLarge and nothing is appended.
    if (qsizetype(piece.size()) > maxBytes_ - listing_.size()) {
        status_ = TooLarge;
        return status_;
    }
    // Lines are counted by their line feeds, checked before appending so a refused piece leaves
    // the listing unchanged.
    const qsizetype feeds = qsizetype(std::count(piece.begin(), piece.end(), '\n'));
    if (feeds > maxLines_ - lines_) {
        status_ = TooManyLines;
        return status_;
    }
    lines_ += feeds;
    listing_.append(piece.data(), qsizetype(piece.size()));
    return status_;
}

QString FtpListingGatherer::refusalText(const QString& path) const
{
    switch (status_) {
    case TooLarge:
        return QCoreApplication::translate(
                   "FtpListingGatherer",
                   "The device's listing of “%1” was cut off: it ran past %2.")
            .arg(path, QLocale().formattedDataSize(maxBytes_));
    case TooManyLines:
        return QCoreApplication::translate(
                   "FtpListingGatherer",
                   "The device's listing of “%1” was cut off: it ran past %2 entries.")
            .arg(path)
            .arg(maxLines_);
    default:
        return {};
    }
}
