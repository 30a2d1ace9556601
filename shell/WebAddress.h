#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Opens web pages in the desktop's browser. Only http and https addresses are opened: an address
// that comes from outside (the version document, a setting) must not start a local program or
// open a local file.
namespace WebAddress {

bool isWebAddress(const QUrl& url);
// False, and nothing opened, for anything but a valid http or https address; false, after an
// alert that says why, when no browser can open it.
bool open(const QUrl& url);
// Whether the desktop has a browser for addresses of `scheme` ("https"): $BROWSER, the
// desktop's handler of the scheme, or one of the browsers xdg-open falls back to.
bool hasBrowser(const QString& scheme);
// The address stored under a settings key (the help, support, home or download page).
bool openSetting(const QString& key);

// Tests record the addresses instead of starting a browser.
struct TestHook {
    static void enable();
    static void disable();
    static QList<QUrl> opened();
    static void reset();
};

} // namespace WebAddress
