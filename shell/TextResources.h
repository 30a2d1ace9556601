#pragma once

#include <QString>

class QTextBrowser;
class QWidget;

// The texts that ship with the program (HTML, built into it): the About credits and the two
// licence texts.
namespace TextResources {

inline const QString kCredits = QStringLiteral(":/texts/Credits.html");
inline const QString kAcknowledgments = QStringLiteral(":/texts/Licenses/Acknowlement.html");
inline const QString kLicenseAgreement = QStringLiteral(":/texts/Licenses/License Agreement.html");

// The text of a resource as UTF-8; empty when it is missing.
QString read(const QString& path);
// A read-only view for `html` whose links open in the web browser (web addresses only).
QTextBrowser* makeView(const QString& html, Qt::ScrollBarPolicy verticalScrollBar, QWidget* parent);

} // namespace TextResources
