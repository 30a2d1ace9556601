#include "PrintOptions.h"

#include "Settings.h"

QVariantMap PrintOptions::toMap() const
{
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
    if (!settings.contains(key))
        return {};
    return fromMap(settings.mapValue(key));
}

void PrintOptions::store(const QString& key) const
{
    Settings::instance().setValue(key, toMap());
}

PrintOptions PrintOptions::forPdf(bool fitToPage, bool printImages, bool printBackground,
                                  bool fullSizeImg)
{
    PrintOptions options;
    options.fitToPage = fitToPage;
    options.printImages = printImages;
    options.printBackground = printBackground;
    options.fullSizeImg = fullSizeImg;
    options.includePageNumber = false;
    return options;
}
