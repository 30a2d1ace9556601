#include "CloudServices.h"
#include "OpenSectionController.h"
#include "ProgramEntry.h"
#include "ProgramIcon.h"
#include "ShellServices.h"

#include <QGuiApplication>

// Each subsystem built on top of the shell puts its part into the services here: the library
// controller, the two sections of a database window, the Dropbox client, the local-network
// browse and the CSV import window. The version check, the preferences, About and the text
// windows belong to the shell itself.
static void registerSubsystems(ShellServices& services)
{
    Q_UNUSED(services);
    OpenSectionController::registerWithShell();
    CloudServices::registerWithShell();
}

// As soon as the application object exists: the icon of every window, and the desktop entry the
// windows belong to, so that the desktop shows them under the program's name and icon.
static void setDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(CARDEXO_DESKTOP_ID));
    QGuiApplication::setWindowIcon(ProgramIcon::icon());
}
Q_COREAPP_STARTUP_FUNCTION(setDesktopIdentity)

int main(int argc, char** argv)
{
    registerSubsystems(ShellServices::shared());
    return ProgramEntry::run(argc, argv);
}
