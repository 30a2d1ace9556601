#pragma once

#include <Qt>

namespace FirstResponder {

// Whether a focus change moves the keyboard focus between controls. A window that becomes or
// stops being the active one, or a pop-up that opens over it, keeps its focused control.
bool changesFirstResponder(Qt::FocusReason reason);

} // namespace FirstResponder
