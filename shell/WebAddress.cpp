/*
 * Opens http and https addresses in the desktop's browser once it has checked that one exists, and
 * warns the person when none can open the page. A process-wide hook guarded by a mutex records
 * addresses instead of opening them while it is enabled. The recorded list keeps growing across
 * enable and disable until reset clears it.
 */
#include "WebAddress.h"

#include "Alert.h"
#include "Settings.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace {
struct HookState {
    QMutex mutex;
    bool enabled = false;
    QList<QUrl> opened;
};

HookState& hook()
{
    static HookState state;
    return state;
}
} // namespace

bool WebAddress::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool WebAddress::open(const QUrl& url)
{
    if (!isWebAddress(url)) {
        qWarning("Not a web address, not opened: %s", qUtf8Printable(url.toDisplayString()));
        return false;
    }
    {
        HookState& h = hook();
        QMutexLocker lock(&h.mutex);
        // The hook is consulted after the address test, so it records only addresses that would
        // really be opened.
        if (h.enabled) {
            h.opened.append(url);
            return true;
        }
    }
    // The desktop hands the page to xdg-open, which gives up on its own, unseen, when no
    // browser is set up: the person is told instead.
    if (!hasBrowser(url.scheme().toLower()) || !QDesktopServices::openUrl(url)) {
        Alert::warning(QApplication::translate("WebAddress",
                                               "No web browser could open the page %1. Install "
                                               "a web browser or choose the desktop's default "
                                               "one, then try again.")
                           .arg(url.toDisplayString()),
                       QApplication::activeWindow());
        return false;
    }
    return true;
}

bool WebAddress::hasBrowser(const QString& scheme)
{
    // A non-empty BROWSER counts as a browser without any check that the program it names exists.
    if (!qEnvironmentVariable("BROWSER").isEmpty())
        return true;
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme});
    // A query that is still running after 5 seconds, or that prints only blanks, falls through to
    // the list of fallback browsers.
    if (query.waitForFinished(5000) && !query.readAllStandardOutput().trimmed().isEmpty())
        return true;
    // Where the desktop names no handler, xdg-open tries these.
    for (const char* browser :
         {"x-www-browser", "www-browser", "firefox", "firefox-esr", "chromium", "google-chrome",
          "epiphany", "konqueror", "falkon", "lynx", "w3m", "links", "elinks"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
            return true;
    return false;
}

bool WebAddress::openSetting(const QString& key)
{
    // Blanks around the stored setting are dropped. An empty setting gives an address without a
    // host, which open refuses.
    return open(QUrl(Settings::instance().stringValue(key).trimmed()));
}

void WebAddress::TestHook::enable()
{
    QMutexLocker lock(&hook().mutex);
    hook().enabled = true;
}

void WebAddress::TestHook::disable()
{
    QMutexLocker lock(&hook().mutex);
    hook().enabled = false;
}

QList<QUrl> WebAddress::TestHook::opened()
{
    QMutexLocker lock(&hook().mutex);
    return hook().opened;
}

void WebAddress::TestHook::reset()
{
    QMutexLocker lock(&hook().mutex);
    hook().opened.clear();
}
