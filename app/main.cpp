#include "CloudServices.h"
#include "OpenSectionController.h"
#include "ProgramEntry.h"
#include "ShellServices.h"

// Each subsystem built on top of the shell puts its part into the services here: the library
// controller, the two sections of a database window, the Dropbox client, the local-network
// browse, the version-check timer, the preferences and the CSV import window.
static void registerSubsystems(ShellServices& services)
{
    Q_UNUSED(services);
    OpenSectionController::registerWithShell();
    CloudServices::registerWithShell();
}

int main(int argc, char** argv)
{
    registerSubsystems(ShellServices::shared());
    return ProgramEntry::run(argc, argv);
}
