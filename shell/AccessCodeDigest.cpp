#include "AccessCodeDigest.h"

#include <QCryptographicHash>

QByteArray accessCodeDigest(const QString& code)
{
    if (code.isEmpty())
        return {};
    // Every byte counts: cutting the UTF-8 form at the UTF-16 length would let "é1" open a lock
    // set with "é2".
    return QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha1);
}
