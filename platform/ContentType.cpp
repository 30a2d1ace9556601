/*
 * Classifies local files, bundles and templates by name and kind, others through Qt's MIME
 * database; remote or missing files give an invalid type or empty text.
 */
#include "ContentType.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace ContentType {

QMimeType type(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return {};
    return QMimeDatabase().mimeTypeForFile(info);
}

QString typeIdentifier(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return {};
    // A plain file ending in ".cardexo" is not a bundle and falls through to MIME detection.
    if (info.isDir() && info.fileName().endsWith(QLatin1String(".cardexo")))
        return kBundleType;
    if (info.isFile() && info.fileName().endsWith(QLatin1String(".cardexoTemplate")))
        return kTemplateType;
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    // An invalid MIME type yields empty text rather than an empty type name.
    return mime.isValid() ? mime.name() : QString();
}

} // namespace ContentType
