/*
 * Answers false only for window-activation and pop-up focus reasons; every other reason counts as
 * a move.
 */
#include "FirstResponder.h"

namespace FirstResponder {

bool changesFirstResponder(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace FirstResponder
