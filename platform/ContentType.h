#pragma once

#include <QMimeType>
#include <QString>
#include <QUrl>

// Content types of files. A folder ending in ".cardexo" is a database bundle
// ("com.tarsel.cardexo") and a file ending in ".cardexoTemplate" a template
// ("com.tarsel.cardexo-template"); every other file has the MIME type of its name and content.
namespace ContentType {

inline const QString kBundleType = QStringLiteral("com.tarsel.cardexo");
inline const QString kTemplateType = QStringLiteral("com.tarsel.cardexo-template");

// The file's MIME type as the file system reports it; invalid when the file does not exist.
QMimeType type(const QUrl& url);
// The identifier text: one of the two above, else the MIME type's name; empty when the file
// does not exist.
QString typeIdentifier(const QUrl& url);

} // namespace ContentType
