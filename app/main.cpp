#include "AvahiDiscovery.h"
#include "BundleFiles.h"
#include "CloudServices.h"
#include "CsvImport.h"
#include "CustomNumberFormatter.h"
#include "DatabaseNames.h"
#include "DeviceSyncCommands.h"
#include "MainController.h"
#include "OpenSectionController.h"
#include "ProgramEntry.h"
#include "ProgramIcon.h"
#include "ShellServices.h"
#include "StructureSection.h"
#include "UseSectionController.h"

#include <QGuiApplication>
#include <QMainWindow>

// The device sync's commands, with what they need of the library; the application controller
// asks for the close-all confirmation before it hands them a command.
static void registerDeviceSync(ShellServices& services)
{
    static DeviceSyncCommands* commands = nullptr;
    services.makeDeviceSyncCommands = [](MainController& owner) {
        const auto library = [&owner] {
            return dynamic_cast<OpenSectionController*>(owner.openSectionController());
        };
        DeviceSyncFrontEnd::Hooks hooks;
        hooks.databasesList = [library] {
            OpenSectionController* lib = library();
            return lib ? lib->databasesList() : QStringList();
        };
        hooks.reloadDbArray = [library] {
            if (OpenSectionController* lib = library())
                lib->reloadDbArray();
        };
        const auto closeAll = [library](const QString&) {
            OpenSectionController* lib = library();
            return !lib || !lib->hasDBsOpened() || lib->closeAllDBs();
        };
        hooks.closeAllDbsBeforeBackup = closeAll;
        hooks.closeAllDbsBeforeRestore = closeAll;
        auto made = std::make_unique<DeviceSyncCommands>(owner.mainWindow(), std::move(hooks),
                                                         std::make_unique<AvahiDiscovery>());
        commands = made.get();
        return std::unique_ptr<CommandTarget>(std::move(made));
    };
    services.makeServiceBrowser = [](MainController&) -> std::unique_ptr<NetServiceBrowser> {
        return commands ? commands->makeBrowser() : nullptr;
    };
}

// Each subsystem built on top of the shell puts its part into the services here: the library
// controller, the two sections of a database window, the Dropbox client, the local-network
// browse and the CSV import window. The version check, the preferences, About and the text
// windows belong to the shell itself.
static void registerSubsystems(ShellServices& services)
{
    Q_UNUSED(services);
    // The CSV preview reads numbers as number fields do.
    CsvImport::setNumberReader([](const QString& text) {
        return CustomNumberFormatter::forThisThread().numberFromString(text);
    });
    OpenSectionController::registerWithShell();
    UseSectionController::registerWithShell();
    UseSectionController::setGroupLibraryServices(
        {&DatabaseNames::isUsable, &DatabaseNames::unusableNameText, &BundleFiles::copyBundle,
         [](const QString& folder, const QString& fileName) {
             return DatabaseNames::takenIgnoringCase(folder, fileName);
         }});
    CloudServices::registerWithShell();
    StructureSection::registerWithShell();
    registerDeviceSync(services);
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
