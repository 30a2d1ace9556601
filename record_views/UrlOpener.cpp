/*
 * open and hasHandler ask test overrides, kept in function-local statics, when set; otherwise open
 * goes to QDesktopServices and hasHandler asks the xdg-mime tool for the scheme's default handler.
 */
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace UrlOpener {
namespace {
std::function<bool(const QUrl&)>& openerOverride()
{
    // A function-local static is built on first use, so an override can be set before any other
    // static is ready.
    static std::function<bool(const QUrl&)> opener;
    return opener;
}
std::function<bool(const QString&)>& handlerOverride()
{
    static std::function<bool(const QString&)> lookup;
    return lookup;
}
} // namespace

bool open(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (openerOverride())
        return openerOverride()(url);
    return QDesktopServices::openUrl(url);
}

bool hasHandler(const QString& scheme)
{
    if (handlerOverride())
        return handlerOverride()(scheme);
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime on the PATH no handler can be found.
    if (xdgMime.isEmpty())
        return false;
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/") + scheme});
    // A query still running after two seconds is killed and counted as having no handler; the
    // short wait lets the killed process finish.
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(500);
        return false;
    }
    // Both a zero exit code and a non-blank answer are needed to report a handler.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

void setOpenerOverride(std::function<bool(const QUrl&)> opener)
{
    openerOverride() = std::move(opener);
}

void setHandlerOverride(std::function<bool(const QString&)> lookup)
{
    handlerOverride() = std::move(lookup);
}

} // namespace UrlOpener
