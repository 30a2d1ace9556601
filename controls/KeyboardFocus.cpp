/*
 * Treats every focus reason except window activation and pop-ups as a keyboard focus move.
 */
#include "KeyboardFocus.h"

namespace KeyboardFocus {

bool movesKeyboardFocus(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace KeyboardFocus
