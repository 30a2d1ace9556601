#include "AfterFirstPaint.h"
#include "AvahiDiscovery.h"
#include "BundleFiles.h"
#include "CloudServices.h"
#include "CsvImport.h"
#include "CustomNumberFormatter.h"
#include "DBWindowManager.h"
#include "DatabaseNames.h"
#include "DeviceSyncCommands.h"
#include "LibraryTransfers.h"
#include "MainController.h"
#include "NetServiceBrowser.h"
#include "NewDBController.h"
#include "OpenSectionController.h"
#include "ProgramEntry.h"
#include "ProgramIcon.h"
#include "ShellServices.h"
#include "StructureSection.h"
#include "UseSectionController.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>

#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The controllers made here, for the parts that need one another: the device sync asks the
// library for its list and has it close every window before a backup or restore. The
// application controller owns both, and the library goes first at shut-down.
struct Controllers {
    QPointer<OpenSectionController> library;
    DeviceSyncCommands* deviceSync = nullptr;
};

// The library controller inside the main window's content area, with the sections its
// database windows hold.
void installLibrary(ShellServices& services, Controllers& made)
{
    services.makeLibraryController = [&services, &made](MainController& owner, QWidget* container) {
        auto library =
            std::make_unique<OpenSectionController>(container, &owner, &owner, services.sections);
        made.library = library.get();
        // The template chooser opens with its pictures, read while the library is on screen.
        AfterFirstPaint::run([chooser = QPointer<NewDBController>(library->newDBController())] {
            if (chooser)
                chooser->readLooksInBackground();
        });
        return std::unique_ptr<OpenSectionInterface>(std::move(library));
    };
    services.showImportCSVWindow = [&made](const QString& path, OpenSectionInterface*) {
        if (made.library)
            made.library->transfers()->showImportCSVWindow(path);
    };
}

// The two sections of every database window.
void installSections(ShellServices& services)
{
    services.sections.makeUseSection = [](SectionHost& host, DatabaseDocument& document) {
        return std::unique_ptr<UseSectionInterface>(
            std::make_unique<UseSectionController>(host, document));
    };
    services.sections.makeStructureSection = [](SectionHost& host, DatabaseDocument& document) {
        return std::unique_ptr<StructureSectionInterface>(
            std::make_unique<StructureSection>(host, document));
    };
    UseSectionController::setGroupLibraryServices(
        {&DatabaseNames::isUsable, &DatabaseNames::unusableNameText,
         [](const QString& source, const QString& target) {
             return BundleFiles::copyBundle(source, target);
         },
         [](const QString& folder, const QString& fileName) {
             return DatabaseNames::takenIgnoringCase(folder, fileName);
         }});
}

// The device sync's commands, with what they need of the library; the application controller
// asks for the close-all confirmation before it hands them a command.
void installDeviceSync(ShellServices& services, Controllers& made)
{
    services.makeDeviceSyncCommands = [&made](MainController& owner) {
        const QPointer<OpenSectionController>& library = made.library;
        DeviceSyncFrontEnd::Hooks hooks;
        hooks.databasesList = [&library] {
            return library ? library->databasesList() : QStringList();
        };
        hooks.reloadDbArray = [&library] {
            if (library)
                library->reloadDbArray();
        };
        const auto closeAll = [&library](const QString&) {
            return !library || !library->hasDBsOpened() || library->closeAllDBs();
        };
        hooks.closeAllDbsBeforeBackup = closeAll;
        hooks.closeAllDbsBeforeRestore = closeAll;
        auto commands = std::make_unique<DeviceSyncCommands>(owner.mainWindow(), std::move(hooks),
                                                             std::make_unique<AvahiDiscovery>());
        made.deviceSync = commands.get();
        return std::unique_ptr<CommandTarget>(std::move(commands));
    };
    services.makeServiceBrowser = [&made](MainController&) -> std::unique_ptr<NetServiceBrowser> {
        if (!made.deviceSync)
            return nullptr;
        return std::make_unique<BrowserAfterFirstPaint>(made.deviceSync->makeBrowser());
    };
}

} // namespace

// As soon as the application object exists: the desktop entry the windows belong to, so that the
// desktop shows them under the program's name and icon; the icon of every window follows the
// first paint.
static void setDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral(CARDEXO_DESKTOP_ID));
    // Drawn at every size and handed to the window system, it would hold up that paint.
    AfterFirstPaint::run([] { QGuiApplication::setWindowIcon(ProgramIcon::icon()); });
}
Q_COREAPP_STARTUP_FUNCTION(setDesktopIdentity)

int main(int argc, char** argv)
{
#if defined(__GLIBC__)
    // One heap for every thread: a database's records, read on a worker, then grow the heap in
    // huge pages as the read asks (a worker's own heap grows a page at a time), and the main
    // thread frees them into the heap they came from.
    mallopt(M_ARENA_MAX, 1);
#endif
    // The CSV preview reads numbers as number fields do.
    CsvImport::setNumberReader([](const QString& text) {
        return CustomNumberFormatter::forThisThread().numberFromString(text);
    });
    // What waits for the first paint waits on while the windows reopened at start read their
    // records: it would share the processor with them.
    AfterFirstPaint::holdWhile([] { return DBWindowManager::runningLoads() > 0; });
    ShellServices services;
    Controllers made;
    installLibrary(services, made);
    installSections(services);
    CloudServices::install(services);
    installDeviceSync(services, made);
    return ProgramEntry::run(argc, argv, services);
}
