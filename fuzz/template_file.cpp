// A template file from outside: its look and its preview fields, read from the input's bytes as
// an SQLite file. Reading ends in bounded time and size whatever the file holds.
#include "FuzzCheck.h"
#include "TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("In.cardexoTemplate"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    (void)TemplateFile::readLook(path);
    const QList<TemplatePreviewField> fields = TemplateFile::previewFields(path);
    FUZZ_CHECK(fields.size() <= 2000);
    for (const TemplatePreviewField& field : fields)
        FUZZ_CHECK(TemplateFile::isPreviewedType(field.type));
    return 0;
}
