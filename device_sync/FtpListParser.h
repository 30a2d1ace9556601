#pragma once

#include "RemoteDirEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

#include <optional>

// What one listing line says of its entry. The name is a slice of the line and runs to the end
// of the line, its line feed included.
struct FtpListLine {
    qsizetype nameStart = 0;
    qsizetype nameLength = 0;
    int type = 0;     // 4 folder, 8 regular file, 10 link, other file kinds as the line tells
    QDateTime date;   // UTC; invalid when the line gives no possible date
    qint64 size = -1; // in bytes; -1 when the line gives none
};

// Longest name a listing entry may have, in bytes; longer names are skipped.
inline constexpr qsizetype kMaxListNameLength = 2047;

// Parses one LIST line (its bytes up to and including the line feed) in the forms servers send:
// Unix "ls -l" lines (with or without group, time or year, links), EPLF, VMS/MultiNet and
// MS-DOS. False when the line is no entry or its name cannot be found.
bool parseFtpListLine(const char* line, qsizetype length, FtpListLine& entry);

// Turns the bytes of a LIST reply (lines ending in LF) into entries; lines that are no entry, such
// as a "total" header, are skipped. Nothing when no listing was given or the listing is cut off
// before its last line feed. Names are given as they were sent; callers check them with
// isSafeEntryName.
// `sizes`, when given, receives the size each regular file's line gives, by name.
std::optional<QList<RemoteDirEntry>> parseListing(const std::optional<QByteArray>& listing,
                                                  QHash<QString, qint64>* sizes = nullptr);
