#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Opens web pages in the desktop's browser. Only http and https addresses are opened: an address
// that comes from outside (the version document, a setting) must not start a local program or
// open a local file.
namespace WebAddress {

bool isWebAddress(const QUrl& url);
// False, and nothing opened, for anything but a valid http or https address.
bool open(const QUrl& url);
// The address stored under a settings key (the help, support, home or download page).
bool openSetting(const QString& key);

// Tests record the addresses instead of starting a browser.
struct TestHook {
    static void enable();
    static QList<QUrl> opened();
    static void reset();
};

} // namespace WebAddress
