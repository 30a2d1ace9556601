#pragma once

#include <QByteArray>
#include <QString>

// SHA-1 of the whole UTF-8 form of an access code (20 bytes); empty for an empty code. Only this
// digest is ever stored, under "ProtectPasswd".
QByteArray accessCodeDigest(const QString& code);
