#include "FtpListParser.h"

#include "Clock.h"

#include <cstring>

namespace {

// A size in bytes made of all of [p, p + n); -1 when it is not one.
qint64 sizeOf(const char* p, qsizetype n)
{
    if (n <= 0 || n > 18)
        return -1;
    qint64 value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// Unsigned decimal number of at most nine digits made of all of [p, p + n); -1 when it is not one.
long number(const char* p, qsizetype n)
{
    return n > 9 ? -1 : long(sizeOf(p, n));
}

// 1 to 12 for a three-letter month abbreviation in any ASCII case, else 0.
int monthOf(const char* p, qsizetype n)
{
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (n != 3)
        return 0;
    char lower[3];
    for (int i = 0; i < 3; ++i)
        lower[i] = (p[i] >= 'A' && p[i] <= 'Z') ? char(p[i] - 'A' + 'a') : p[i];
    for (int m = 0; m < 12; ++m)
        if (std::memcmp(lower, names[m], 3) == 0)
            return m + 1;
    return 0;
}

QDateTime makeDate(long year, long month, long day, long hour = 0, long minute = 0)
{
    const QDate date{int(year), int(month), int(day)};
    const QTime time{int(hour), int(minute)};
    if (year < 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// A Unix line shows the time instead of the year for dates within about six months of the
// server's today, mostly past ones, a few ahead (a clock set differently): the year is the one
// that puts the date nearest to today, the coming one for a date early next year.
long recentYear(long month, long day)
{
    const QDate today = Clock::currentDateTime().toUTC().date();
    long best = today.year();
    qint64 bestDistance = -1;
    for (const int year : {today.year() - 1, today.year(), today.year() + 1}) {
        const QDate date(year, int(month), int(day));
        if (!date.isValid())
            continue;
        const qint64 distance = qAbs(today.daysTo(date));
        if (bestDistance < 0 || distance < bestDistance) {
            best = year;
            bestDistance = distance;
        }
    }
    return best;
}

// End of the line's fields: before its line feed (and a CR left before it).
qsizetype fieldsEnd(const char* line, qsizetype length)
{
    qsizetype end = length;
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    return end;
}

// Walks the fields of one line; every step fails when it runs into the end of the fields.
struct Walker {
    const char* line;
    qsizetype end;
    qsizetype at = 0;

    bool until(char c)
    {
        while (at < end && line[at] != c)
            ++at;
        return at < end;
    }
    bool over(char c)
    {
        while (at < end && line[at] == c)
            ++at;
        return at < end;
    }
    // Reads the text up to the next `separator` with `read` and steps over the separators.
    template <typename Read> bool field(char separator, long& value, Read read)
    {
        const qsizetype start = at;
        if (!until(separator))
            return false;
        value = read(line + start, at - start);
        return over(separator);
    }
    bool number(char separator, long& value) { return field(separator, value, ::number); }
    bool month(char separator, long& value) { return field(separator, value, monthOf); }
};

bool parseEplf(const char* line, qsizetype length, FtpListLine& entry)
{
    const auto* tab = static_cast<const char*>(std::memchr(line, '\t', size_t(length)));
    if (!tab)
        return false;
    entry.type = 0;
    for (const char* fact = line + 1; fact < tab;) {
        const char* comma = static_cast<const char*>(std::memchr(fact, ',', size_t(tab - fact)));
        const char* factEnd = comma ? comma : tab;
        if (fact[0] == '/' && factEnd - fact == 1)
            entry.type = RemoteDirEntry::Folder;
        else if (fact[0] == 'r' && factEnd - fact == 1 && entry.type == 0)
            entry.type = RemoteDirEntry::RegularFile;
        else if (fact[0] == 's' && factEnd - fact > 1)
            entry.size = sizeOf(fact + 1, factEnd - fact - 1);
        else if (fact[0] == 'm' && factEnd - fact > 1) {
            const long seconds = number(fact + 1, factEnd - fact - 1);
            if (seconds >= 0)
                entry.date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        }
        fact = factEnd + 1;
    }
    entry.nameStart = (tab - line) + 1;
    entry.nameLength = length - entry.nameStart;
    return true;
}

int unixType(char first)
{
    switch (first) {
    case 'd':
        return RemoteDirEntry::Folder;
    case '-':
        return RemoteDirEntry::RegularFile;
    case 'l':
        return 10;
    case 'b':
        return 6;
    case 'c':
        return 2;
    case 'p':
        return 1;
    case 's':
        return 12;
    default:
        return 0;
    }
}

bool parseUnix(const char* line, qsizetype length, FtpListLine& entry)
{
    int state = 1;
    long month = 0, day = -1, year = -1, hour = -1, minute = -1;
    qint64 lastNumber = -1; // the field before the month is the size
    qsizetype field = 0;
    for (qsizetype j = 1; j < length && state != 8; ++j) {
        if (line[j] != ' ' || line[j - 1] == ' ')
            continue;
        const char* f = line + field;
        const qsizetype n = j - field;
        switch (state) {
        case 1: // permissions
            state = 2;
            break;
        case 2: // link count; a six-letter field beginning with f stands for links and owner
            state = (n == 6 && f[0] == 'f') ? 4 : 3;
            break;
        case 3: // owner
            state = 4;
            break;
        case 4: // group or size
            lastNumber = sizeOf(f, n);
            state = 5;
            break;
        case 5: // size, until the month
            month = monthOf(f, n);
            if (month != 0)
                state = 6;
            else
                lastNumber = sizeOf(f, n);
            break;
        case 6:
            day = number(f, n);
            state = 7;
            break;
        case 7: // time or year, then the name after one blank
            if (n == 4 && f[1] == ':') {
                hour = number(f, 1);
                minute = number(f + 2, 2);
            } else if (n == 5 && f[2] == ':') {
                hour = number(f, 2);
                minute = number(f + 3, 2);
            } else if (n >= 4) {
                year = number(f, n);
            } else {
                return false;
            }
            entry.nameStart = j + 1;
            entry.nameLength = length - j - 1;
            state = 8;
            break;
        }
        field = j + 1;
        while (field < length && line[field] == ' ')
            ++field;
    }
    if (state != 8)
        return false;

    const char* name = line + entry.nameStart;
    if (line[0] == 'l' && entry.nameLength > 3) {
        for (qsizetype i = 0; i + 3 < entry.nameLength; ++i)
            if (std::memcmp(name + i, " -> ", 4) == 0) {
                entry.nameLength = i;
                break;
            }
    }
    if ((line[1] == '[' || line[1] == ' ') && entry.nameLength > 3 &&
        std::memcmp(name, "   ", 3) == 0) {
        entry.nameStart += 3;
        entry.nameLength -= 3;
    }

    entry.type = unixType(line[0]);
    entry.size = lastNumber;
    if (hour >= 0 && minute >= 0 && month != 0 && day > 0)
        entry.date = makeDate(recentYear(month, day), month, day, hour, minute);
    else if (year >= 0)
        entry.date = makeDate(year, month, day);
    return true;
}

bool parseVms(const char* line, qsizetype length, qsizetype semicolon, FtpListLine& entry)
{
    entry.nameStart = 0;
    entry.nameLength = semicolon;
    entry.type = RemoteDirEntry::RegularFile;
    if (semicolon > 4 && std::memcmp(line + semicolon - 4, ".DIR", 4) == 0) {
        entry.nameLength -= 4;
        entry.type = RemoteDirEntry::Folder;
    }

    // Name and size fields, then day-MON-year hours:minutes.
    Walker w{line, fieldsEnd(line, length), semicolon};
    long day = -1, month = 0, year = -1, hour = -1;
    if (!w.until(' ') || !w.over(' ') || !w.until(' ') || !w.over(' ') || !w.number('-', day) ||
        !w.month('-', month) || !w.number(' ', year) || !w.number(':', hour))
        return false;
    const qsizetype start = w.at;
    while (w.at < w.end && line[w.at] != ':' && line[w.at] != ' ')
        ++w.at;
    const long minute = number(line + start, w.at - start);
    if (day < 0 || month == 0 || year < 0 || hour < 0 || minute < 0)
        return false;
    entry.date = makeDate(year, month, day, hour, minute);
    return true;
}

bool parseMsDos(const char* line, qsizetype length, FtpListLine& entry)
{
    // mm-dd-yy hh:mm{AM|PM} {<DIR>|size} name
    Walker w{line, fieldsEnd(line, length)};
    long month = -1, day = -1, year = -1, hour = -1;
    if (!w.number('-', month) || !w.number('-', day) || !w.number(' ', year) ||
        !w.number(':', hour))
        return false;
    const qsizetype start = w.at;
    while (w.at < w.end && line[w.at] >= '0' && line[w.at] <= '9')
        ++w.at;
    const long minute = number(line + start, w.at - start);
    if (month < 0 || day < 0 || year < 0 || hour < 0 || minute < 0 || w.at == w.end ||
        (line[w.at] != 'A' && line[w.at] != 'P'))
        return false;
    const bool afternoon = line[w.at++] == 'P';
    if (w.at < w.end && line[w.at] == 'M')
        ++w.at;
    if (w.at == w.end || line[w.at] != ' ' || !w.over(' '))
        return false;
    const bool folder = line[w.at] == '<';
    const qsizetype sizeStart = w.at;
    if (!w.until(' '))
        return false;
    if (!folder)
        entry.size = sizeOf(line + sizeStart, w.at - sizeStart);
    if (!w.over(' '))
        return false;
    if (!folder) {
        qsizetype sizeEnd = sizeStart;
        while (sizeEnd < w.end && line[sizeEnd] != ' ')
            ++sizeEnd;
        entry.size = sizeOf(line + sizeStart, sizeEnd - sizeStart);
    }

    entry.type = folder ? RemoteDirEntry::Folder : RemoteDirEntry::RegularFile;
    entry.nameStart = w.at;
    entry.nameLength = length - w.at;
    if (year >= 0 && year < 100)
        year += year < 70 ? 2000 : 1900;
    if (hour >= 1 && hour <= 12 && minute >= 0)
        entry.date = makeDate(year, month, day, (hour % 12) + (afternoon ? 12 : 0), minute);
    return true;
}

} // namespace

bool parseFtpListLine(const char* line, qsizetype length, FtpListLine& entry)
{
    entry = {};
    if (!line || length < 2)
        return false;
    const char first = line[0];
    if (first == '+')
        return parseEplf(line, length, entry);
    if (first != '\0' && std::strchr("bcdlps-", first))
        return parseUnix(line, length, entry);
    if (const auto* semicolon = static_cast<const char*>(std::memchr(line, ';', size_t(length))))
        return parseVms(line, length, semicolon - line, entry);
    if (first >= '0' && first <= '9')
        return parseMsDos(line, length, entry);
    return false;
}

std::optional<QList<RemoteDirEntry>> parseListing(const std::optional<QByteArray>& listing,
                                                  QHash<QString, qint64>* sizes)
{
    if (!listing)
        return std::nullopt;
    const QByteArray& bytes = *listing;
    QList<RemoteDirEntry> entries;
    // A reply without any line feed is a header alone, as the companion sends for an empty folder.
    if (!bytes.contains('\n'))
        return entries;
    // The first line is often a "total" header, which no server sends as an entry: the parser
    // rejects it like any other line that is no entry, and a first line that is one is kept.
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype feed = bytes.indexOf('\n', at);
        if (feed < 0)
            return std::nullopt; // cut off before its last line feed
        FtpListLine line;
        if (parseFtpListLine(bytes.constData() + at, feed + 1 - at, line)) {
            const char* name = bytes.constData() + at + line.nameStart;
            qsizetype length = line.nameLength;
            while (length > 0 && name[length - 1] == '\n')
                --length;
            // A name that does not fit is skipped rather than cut to another name.
            if (length <= kMaxListNameLength) {
                entries.append({QString::fromUtf8(name, length), line.type,
                                line.date.isValid() ? line.date : RemoteDirEntry::noDate(),
                                line.size});
                if (sizes && line.type == RemoteDirEntry::RegularFile && line.size >= 0)
                    sizes->insert(entries.last().name, line.size);
            }
        }
        at = feed + 1;
    }
    return entries;
}
