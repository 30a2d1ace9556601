#include "ContactUrls.h"

namespace ContactUrls {

QUrl addressUrl(const QString& scheme, const QString& text)
{
    if (text.isEmpty())
        return {};
    const QByteArray encoded = QUrl::toPercentEncoding(text, "@+");
    QUrl url = QUrl::fromEncoded(scheme.toLatin1() + ':' + encoded, QUrl::StrictMode);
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

QUrl linkUrl(const QString& text)
{
    QString link = text;
    bool hasScheme = false;
    for (const char* scheme : {"ftp://", "https://", "http://"}) {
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
