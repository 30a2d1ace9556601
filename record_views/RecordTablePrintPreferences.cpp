/*
 * Reads and writes the table's print options as one map of four booleans under a single settings
 * key. read() starts from the Options defaults and overrides only the keys the stored map holds,
 * so a missing or empty map gives the defaults. write() stores all four keys on every call.
 */
#include "RecordTablePrintPreferences.h"

#include "Settings.h"
#include "SettingsKeys.h"

namespace {

const QString kFitToPage = QStringLiteral("fitToPage");
const QString kPrintImages = QStringLiteral("printImages");
const QString kFullSizeImages = QStringLiteral("fullSizeImg");
const QString kIncludePageNumber = QStringLiteral("includePageNumber");

} // namespace

namespace RecordTablePrintPreferences {

RecordTablePrinter::Options read()
{
    RecordTablePrinter::Options options;
    const QVariantMap stored = Settings::instance().mapValue(SettingsKey::PrintPrefsTableView);
    // With nothing stored, the struct's defaults are returned: fit, images and page numbers on,
    // full-size pictures off.
    if (stored.isEmpty())
        return options;
    // Each key falls back to the value already in `options`, so a map that lacks one key keeps
    // that option's default and still reads the others.
    options.fitToPage = stored.value(kFitToPage, options.fitToPage).toBool();
    options.printImages = stored.value(kPrintImages, options.printImages).toBool();
    options.fullSizeImages = stored.value(kFullSizeImages, options.fullSizeImages).toBool();
    options.includePageNumber =
        stored.value(kIncludePageNumber, options.includePageNumber).toBool();
    return options;
}

void write(const RecordTablePrinter::Options& options)
{
    Settings::instance().setValue(SettingsKey::PrintPrefsTableView,
                                  QVariantMap{{kFitToPage, options.fitToPage},
                                              {kPrintImages, options.printImages},
                                              {kFullSizeImages, options.fullSizeImages},
                                              {kIncludePageNumber, options.includePageNumber}});
}

} // namespace RecordTablePrintPreferences
