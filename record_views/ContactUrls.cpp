#include "ContactUrls.h"

#include <QRegularExpression>

namespace ContactUrls {

QUrl addressUrl(const QString& scheme, const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray encoded = QUrl::toPercentEncoding(text, "@+");
    QUrl url = QUrl::fromEncoded(scheme.toLatin1() + ':' + encoded, QUrl::StrictMode);
    // Any failure yields a default QUrl, so callers test a single isValid().
    return url.isValid() ? url : QUrl();
}

QUrl mailUrl(const QString& address)
{
    return addressUrl(QStringLiteral("mailto"), address);
}

QUrl iMessageUrl(const QString& address)
{
    return addressUrl(QStringLiteral("imessage"), address);
}

QUrl faceTimeUrl(const QString& address)
{
    return addressUrl(QStringLiteral("facetime"), address);
}

bool isForeignLink(const QString& text)
{
    const QString link = text.trimmed();
    // "name://…" names its scheme; "file:", "javascript:" and "data:" need no slashes, while
    // "example.org:8080" or "localhost:3000" are web addresses without one.
    static const QRegularExpression withSlashes(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression bare(QStringLiteral("^(file|javascript|data|vbscript):"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (link.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return false;
    for (const char* scheme : {"https://", "http://"})
        if (link.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return false;
    return withSlashes.match(link).hasMatch() || bare.match(link).hasMatch();
}

QUrl linkUrl(const QString& text)
{
    if (isForeignLink(text))
        return {};
    if (text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return mailUrl(text.mid(7));
    QString link = text;
    bool hasScheme = false;
    for (const char* scheme : {"https://", "http://"}) {
        if (link.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            hasScheme = true;
            break;
        }
    }
    if (!hasScheme)
        link = QStringLiteral("http://") + link;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

} // namespace ContactUrls
