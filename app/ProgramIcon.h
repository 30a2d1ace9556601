#pragma once

#include <QIcon>

namespace ProgramIcon {

// The program's icon for its windows, drawn at whatever size the window system asks for. Needs
// no application object until a picture is asked for.
QIcon icon();

} // namespace ProgramIcon
