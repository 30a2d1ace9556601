#pragma once

#include "FieldType.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

class CopyJournal;

// One row of a template preview: a field's type and label.
struct TemplatePreviewField {
    FieldType type = FieldType::Main; // t
    QString label;                    // n

    QVariantMap toMap() const;
    static TemplatePreviewField fromMap(const QVariantMap& map);

    bool operator==(const TemplatePreviewField& other) const = default;
};

// A template file: a copy of a bundle's `database.db` whose `data_table` and `general_info`
// rows were deleted. These functions read and write such files directly, beside any store
// object. A template is never opened in place: readers work on a private copy, so a file of the
// program's resources or one the user brought in is neither changed nor locked, and nothing is
// created where no file was.
class TemplateFile {
public:
    TemplateFile() = delete;

    static inline const QString kExtension = QStringLiteral("cardexoTemplate");
    static inline const QString kEmptyDatabaseFileName = QStringLiteral("None.db");

    struct Look {
        QImage icon;       // null: none stored, or the file cannot be read
        QImage background; // likewise
    };
    // The icon and the background picture stored in the file.
    static Look readLook(const QString& templatePath);

    // Whether the file holds more than the program puts in a bundle's file (triggers, views,
    // other tables…): such a template is never taken in nor made into a database.
    static bool isForeign(const QString& templatePath);

    // The fields in display order, without the pair-of-numbers type, the pseudo fields and the
    // fixed separator; empty when the file cannot be read.
    static QList<TemplatePreviewField> previewFields(const QString& templatePath);
    static bool isPreviewedType(FieldType type);

    // Makes `templatePath` a template of the database file `databaseFile`: the copy is emptied
    // aside and lands at `templatePath` only when both deletes ran to their end. Nothing is left
    // at `templatePath` on failure; an existing file there is never replaced.
    static bool writeTemplate(const QString& databaseFile, const QString& templatePath);
    // The same, its staged copy recorded in `journal`.
    static bool writeTemplate(const QString& databaseFile, const QString& templatePath,
                              const CopyJournal& journal);

    // Deletes every row of `data_table` and then of `general_info` in the `database.db` of the
    // folder `folderPath`. True only when each statement ran to its end.
    static bool emptyTemplateCopy(const QString& folderPath);
};
