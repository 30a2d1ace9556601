#pragma once

struct ShellServices;

// The program's entry: data folders, seeded settings, the Dropbox client, then the application.
namespace ProgramEntry {

// The largest picture, in megabytes once decoded, the program reads (Qt's own default is 128).
inline constexpr int kPictureAllocationLimitMB = 1024;

// Makes the application data folder and its Databases, Models, Backups, Backups/iPhone and
// Backups/Mac folders where missing; false when one cannot be made.
bool createDataFolders();
// Every HTTP request (Dropbox, the version check) goes through the proxy that the desktop's
// settings or the *_proxy variables name.
void useSystemProxyConfiguration();
// Seeds "SUCheckAtStartup", "Sorting", "Backup" and "STemplates"; a stored key stays.
void seedSettings();
// The whole program, with the subsystems the program's entry put into `services`; -1 when the
// data folders cannot be made.
int run(int argc, char** argv, ShellServices& services);

} // namespace ProgramEntry
