/*
 * Checks that ContentType gives a type identifier by kind of file: a bundle folder, a template
 * file, a folder that only bears the template suffix, plain files by extension, and an empty
 * identifier for a missing file or a non-local URL.
 */
#include "ContentType.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ContentType, identifiersByKindOfFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Contacts.cardexo");
    QDir(dir.path()).mkdir("folder.cardexoTemplate"); // a folder is no template
    // Each file gets a few bytes so it exists and is not empty.
    for (const char* name : {"Recipes.cardexoTemplate", "list.csv", "notes.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b\n");
    }
    struct Case {
        const char* name;
        const char* identifier;
    } cases[] = {
        {"Contacts.cardexo", "com.tarsel.cardexo"},
        {"Recipes.cardexoTemplate", "com.tarsel.cardexo-template"},
        {"folder.cardexoTemplate", "inode/directory"},
        {"list.csv", "text/csv"},
        {"notes.txt", "text/plain"},
        {"missing.csv", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = QUrl::fromLocalFile(dir.filePath(c.name));
        EXPECT_EQ(ContentType::typeIdentifier(url), c.identifier);
        // type is valid exactly when the identifier is not empty, so the missing file gives an
        // invalid type.
        EXPECT_EQ(ContentType::type(url).isValid(), QString(c.identifier) != "");
    }
    EXPECT_EQ(ContentType::typeIdentifier(QUrl("https://example.invalid/a.csv")), "");
}
