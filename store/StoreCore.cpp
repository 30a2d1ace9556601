/*
 * Answers the bundle's open state and the paths of its images: for ID 7, images/7 under the bundle
 * and images/7_FR beside it.
 */
#include "StoreCore.h"

#include <QDir>

bool StoreCore::structureLoaded() const
{
    return state_ == State::Open;
}

QString StoreCore::imagesPath() const
{
    return QDir(dbPath_).filePath(kImagesFolderName);
}

QString StoreCore::imagePath(qint64 imageId) const
{
    return imagesPath() + QLatin1Char('/') + QString::number(imageId);
}

QString StoreCore::fullResolutionImagePath(qint64 imageId) const
{
    return imagePath(imageId) + QStringLiteral("_FR");
}
