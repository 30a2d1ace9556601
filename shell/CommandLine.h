#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for that needs no window: the help and the version, printed on
// standard output before the application object exists, so that they need no display and never
// reach a running program.
namespace CommandLine {

struct Answer {
    QString text;
    int exitStatus = 0;
    bool toStandardError = false;
};

// The answer to --help (-h) or --version (-v) among `arguments` (the program's name first), or
// to an option that neither this program nor Qt knows (exit status 2, on standard error);
// nothing when the program is to start. Options after "--" are file names.
std::optional<Answer> immediateAnswer(const QStringList& arguments);

} // namespace CommandLine
