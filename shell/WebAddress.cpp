#include "WebAddress.h"

#include "Settings.h"

#include <QDesktopServices>
#include <QMutex>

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
        if (h.enabled) {
            h.opened.append(url);
            return true;
        }
    }
    return QDesktopServices::openUrl(url);
}

bool WebAddress::openSetting(const QString& key)
{
    return open(QUrl(Settings::instance().stringValue(key).trimmed()));
}

void WebAddress::TestHook::enable()
{
    QMutexLocker lock(&hook().mutex);
    hook().enabled = true;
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
