#pragma once

#include "SectionFactories.h"

#include <QString>

#include <functional>
#include <memory>

class CommandTarget;
class DropboxAccountLink;
class DropboxApiClient;
class MainController;
class NetServiceBrowser;
class OpenSectionInterface;
class QWidget;

// Where the shell reaches the subsystems built on top of it. The program's entry (app/) makes
// one, fills in what exists and hands it to the application controller; an empty slot means
// that part of the program is not there, and the shell goes on without it (empty database
// sections, no library view, no Dropbox).
struct ShellServices {
    // The library controller; it puts its views into `container` and makes `owner` the delegate
    // of its view stack.
    std::function<std::unique_ptr<OpenSectionInterface>(MainController& owner, QWidget* container)>
        makeLibraryController;
    // The two sections of every database window.
    SectionFactories sections;
    // The sync, backup and restore commands of the device sync.
    std::function<std::unique_ptr<CommandTarget>(MainController& owner)> makeDeviceSyncCommands;
    // The local-network browse for the companion application.
    std::function<std::unique_ptr<NetServiceBrowser>(MainController& owner)> makeServiceBrowser;
    // The Dropbox API client, kept for the whole run by its owner.
    std::function<DropboxApiClient*()> dropboxClient;
    // The Dropbox account link of the preferences' Dropbox pane, kept for the whole run.
    std::function<DropboxAccountLink*()> dropboxAccountLink;
    // Whether the cloud-drive folder is there to back up into.
    std::function<bool()> cloudDriveAvailable;
    // Opens the preferences on their Dropbox pane, for the parts that send the user there to
    // link an account; the application controller fills it in while it exists.
    std::function<void()> showPreferences;
    // The CSV import window for a file, with the library controller as its delegate.
    std::function<void(const QString& path, OpenSectionInterface* delegate)> showImportCSVWindow;
};
