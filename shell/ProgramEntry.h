#pragma once

struct ShellServices;

// The program's entry: data folders, seeded settings, the Dropbox client, then the application.
namespace ProgramEntry {

// The largest picture, in megabytes once decoded, the program reads (Qt's own default is 128).
inline constexpr int kPictureAllocationLimitMB = 1024;

// The exit status of a start that found its data folder unusable.
inline constexpr int kDataFolderUnusable = 2;

// Makes the application data folder and its Databases, Models, Backups, Backups/iPhone and
// Backups/Mac folders where missing; false, with the FileFailure recorded, when one cannot be
// made or written in.
bool createDataFolders();
// Seeds "SUCheckAtStartup", "Sorting", "Backup" and "STemplates"; a stored key stays.
void seedSettings();
// The whole program, with the subsystems the program's entry put into `services`;
// kDataFolderUnusable, after an alert naming the folder and the cause, when the data folders
// cannot be made or written in.
int run(int argc, char** argv, ShellServices& services);

} // namespace ProgramEntry
