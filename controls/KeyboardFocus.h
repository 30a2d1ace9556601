#pragma once

#include <Qt>

namespace KeyboardFocus {

// Whether a focus change moves the keyboard focus between controls. A window that becomes or
// stops being the active one, or a pop-up that opens over it, keeps its focused control.
bool movesKeyboardFocus(Qt::FocusReason reason);

} // namespace KeyboardFocus
