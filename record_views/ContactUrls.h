#pragma once

#include <QString>
#include <QUrl>

// The addresses that the e-mail, phone and link fields hand to the desktop. The user's text is
// percent-encoded into the address part, so "?", "&", "#" or "%" in it never add parameters.
namespace ContactUrls {

// "<scheme>:<text>" with the text percent-encoded (letters, digits, "@", "+", ".", "-", "_"
// and "~" stay); an invalid URL for empty text.
QUrl addressUrl(const QString& scheme, const QString& text);
QUrl mailUrl(const QString& address);     // mailto:
QUrl iMessageUrl(const QString& address); // imessage:
QUrl faceTimeUrl(const QString& address); // facetime:

// A link as typed: kept when it starts with "https://" or "http://" in any case,
// a "mailto:" link as a mail address, else "http://" goes in front. An invalid URL when the
// result is not a valid one, and for every other scheme (see isForeignLink()).
QUrl linkUrl(const QString& text);
// Whether a link names something else than a web or mail address: a file on this computer
// ("file:///…") or another program's scheme ("ftp://…", "smb://…", "javascript:…"). A shared
// database could name a program on this computer, so such a link is never opened from a value.
bool isForeignLink(const QString& text);

} // namespace ContactUrls
