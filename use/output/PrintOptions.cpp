/*
 * Turns print options into and out of a settings map, with each flag kept as 0 or 1, and loads or
 * stores them under a given key. For the card form's key, load lets the separate background
 * setting win over the stored map, and store writes that setting too, so the two stay in step.
 */
#include "PrintOptions.h"

#include "Settings.h"
#include "SettingsKeys.h"

QVariantMap PrintOptions::toMap() const
{
    // Each bool is stored as the int 0 or 1.
    return {{kFitToPage, int(fitToPage)},
            {kPrintImages, int(printImages)},
            {kPrintBackground, int(printBackground)},
            {kFullSizeImg, int(fullSizeImg)},
            {kIncludePageNumber, int(includePageNumber)}};
}

PrintOptions PrintOptions::fromMap(const QVariantMap& map)
{
    PrintOptions options;
    options.fitToPage = map.value(kFitToPage).toBool();
    options.printImages = map.value(kPrintImages).toBool();
    options.printBackground = map.value(kPrintBackground).toBool();
    options.fullSizeImg = map.value(kFullSizeImg).toBool();
    options.includePageNumber = map.value(kIncludePageNumber).toBool();
    return options;
}

PrintOptions PrintOptions::load(const QString& key)
{
    Settings& settings = Settings::instance();
    // When the key was never stored, the struct's defaults apply: every flag is on except
    // fullSizeImg.
    PrintOptions options =
        settings.contains(key) ? fromMap(settings.mapValue(key)) : PrintOptions();
    // The Preferences' box and the print panel's are one choice for the card form.
    if (key == SettingsKey::PrintPrefs && settings.contains(SettingsKey::PrintCardBackground))
        options.printBackground = settings.boolValue(SettingsKey::PrintCardBackground);
    return options;
}

void PrintOptions::store(const QString& key) const
{
    Settings::instance().setValue(key, toMap());
    // Writing the background to its own key as well keeps load from overriding what was just
    // stored with an older value.
    if (key == SettingsKey::PrintPrefs)
        Settings::instance().setValue(SettingsKey::PrintCardBackground, int(printBackground));
}

PrintOptions PrintOptions::forPdf(bool fitToPage, bool printImages, bool printBackground,
                                  bool fullSizeImg)
{
    PrintOptions options;
    options.fitToPage = fitToPage;
    options.printImages = printImages;
    options.printBackground = printBackground;
    options.fullSizeImg = fullSizeImg;
    // Every field is set explicitly, and the footer is always off.
    options.includePageNumber = false;
    return options;
}
