#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Hands URLs and files to the desktop (QDesktopServices, never a shell). Tests replace the
// opener and the handler lookup so that nothing leaves the process.
namespace UrlOpener {

// True when the desktop took the URL; an invalid URL is refused without asking.
bool open(const QUrl& url);
// Whether the desktop names an application for the URL scheme ("imessage", "facetime").
bool hasHandler(const QString& scheme);

// nullptr restores the desktop.
void setOpenerOverride(std::function<bool(const QUrl&)> opener);
void setHandlerOverride(std::function<bool(const QString&)> lookup);

} // namespace UrlOpener
