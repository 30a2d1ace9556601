// The runs that make a new entry in the library (a database, a template, a name) replayed as a
// power cut would leave them after each of their file operations, through the first start that
// makes the program's folders and on after the run has ended and the program quit: what the
// person saw made must outlive the cut.
#include "BundleFiles.h"
#include "CopyJournal.h"
#include "CopySide.h"
#include "FileFailure.h"
#include "PowerCutReplay.h"
#include "TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using powercut::makeCutBundle;

// Each run ends where it would have ended uncut when run again after the recovery.
const powercut::RunKind durableRuns[] = {
    {"the first start, then New Database",
     [](const QString& root) { makeCutBundle(root + "/App/Empty", 0, "-"); },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         const QString bundle = root + "/Databases/Books.cardexo";
         for (const char* folder : {"/Databases", "/Models", "/Backups/Mac"})
             if (!FileFailure::makeFolders(root + folder))
                 return false;
         return QFileInfo::exists(bundle) ||
                BundleFiles::makeFromTemplate(root + "/App/Empty/database.db", bundle, journal);
     },
     {"Databases", "Models", "Backups"}},
    {"a database renamed in the library",
     [](const QString& root) { makeCutBundle(root + "/Databases/Books.cardexo", 40, "books"); },
     [](const QString& root, const CopyJournal&, LocalCopySide&) {
         const QString renamed = root + "/Databases/Novels.cardexo";
         return QFileInfo::exists(renamed) ||
                LocalSteps::rename(root + "/Databases/Books.cardexo", renamed);
     },
     {"Databases"}},
    {"Duplicate",
     [](const QString& root) { makeCutBundle(root + "/Databases/Books.cardexo", 40, "books"); },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         const QString copy = root + "/Databases/Books Copy.cardexo";
         return QFileInfo::exists(copy) ||
                BundleFiles::copyBundle(root + "/Databases/Books.cardexo", copy, journal);
     },
     {"Databases"}},
    {"a bundle imported",
     [](const QString& root) {
         makeCutBundle(root + "/Outside/Films.cardexo", 30, "films");
         QDir().mkpath(root + "/Databases");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         const QString target = root + "/Databases/Films.cardexo";
         return QFileInfo::exists(target) ||
                BundleFiles::importBundle(root + "/Outside/Films.cardexo", target, journal);
     },
     {"Databases"}},
    {"a template written from a database",
     [](const QString& root) {
         QDir().mkpath(root + "/Databases/Books.cardexo");
         QDir().mkpath(root + "/Models");
         QFile::copy(QStringLiteral(CARDEXO_TEMPLATES_DIR) + "/Books.cardexoTemplate",
                     root + "/Databases/Books.cardexo/database.db");
     },
     [](const QString& root, const CopyJournal& journal, LocalCopySide&) {
         const QString templ = root + "/Models/Books.cardexoTemplate";
         return QFileInfo::exists(templ) ||
                TemplateFile::writeTemplate(root + "/Databases/Books.cardexo/database.db", templ,
                                            journal);
     },
     {"Databases", "Models"}},
};

class DurableRun : public testing::TestWithParam<powercut::RunKind> {};

TEST_P(DurableRun, whatTheRunMadeOutlivesAPowerCutOnceItHasEnded)
{
    powercut::expectOutlives(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Runs, DurableRun, testing::ValuesIn(durableRuns),
                         [](const testing::TestParamInfo<powercut::RunKind>& info) {
                             return powercut::testNameOf(info.param);
                         });

} // namespace
