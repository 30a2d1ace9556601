#pragma once

#include <QVariant>

// When a password field asks for the access code. The form, the record table and the
// structure editor read the field's "Ask" option through passwordAskFlag().
namespace PasswordPrompt {

// The "Ask" flag of a password field's structure value, stored either as a dictionary or as a
// list whose first element is that dictionary; missing means no.
bool passwordAskFlag(const QVariant& structure);

enum class Action { Show, Hide, Copy };

// Whether `action` needs the access code first: showing and copying do when the field asks
// and the program is protected; hiding never does.
bool needsAccessCode(Action action, bool fieldAsks, bool programProtected);

} // namespace PasswordPrompt
