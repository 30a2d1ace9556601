/*
 * Decides from the raw argument list alone whether the program should print help, print its
 * version or reject an option, and exit instead of starting. Arguments are scanned left to right
 * after the program name. Options that Qt itself consumes are skipped together with their values,
 * by lookup in a fixed table. Anything after "--" is left as file names.
 */
#include "CommandLine.h"

#include "AppInfo.h"

#include <QCoreApplication>

namespace CommandLine {

namespace {
// Takes the last path component of the first argument, so "/usr/bin/prog" gives "prog"; a missing
// or empty first argument falls back to a fixed name.
QString programName(const QStringList& arguments)
{
    return arguments.isEmpty() || arguments.first().isEmpty()
               ? QStringLiteral("cardexo")
               : arguments.first().section(QLatin1Char('/'), -1);
}

// The options QApplication and its X11 platform take off the command line, with one or two
// leading dashes: some take the next argument as their value, some a value after "=".
struct QtOption {
    const char* name;
    bool nextIsValue;
    bool equalsForm;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, true},
    {"qwindowgeometry", true, false},
    {"geometry", true, false},
    {"qwindowtitle", true, false},
    {"title", true, false},
    {"qwindowicon", true, false},
    {"icon", true, false},
    {"session", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"display", true, false},
    {"name", true, false},
    {"visual", true, false},
    {"qmljsdebugger", false, true},
    {"reverse", false, false},
    {"testability", false, false},
    {"widgetcount", false, false},
    {"sync", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
};

// How many arguments a Qt option at `argument` takes up (itself and its value), 0 when it is
// none of Qt's.
int qtOptionLength(const QString& argument)
{
    QStringView name(argument);
    // Strips one or two leading dashes, so "-style" and "--style" are both looked up as "style".
    name = name.mid(name.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    for (const QtOption& option : kQtOptions) {
        const QLatin1String known(option.name);
        // "-style=fusion" matches only options that allow the equals form and takes one argument.
        // "-style fusion" takes two. "-platform=xcb" matches nothing and returns 0, so it counts
        // as unknown.
        if (equals >= 0 && option.equalsForm && name.left(equals) == known)
            return 1;
        if (equals < 0 && name == known)
            return option.nextIsValue ? 2 : 1;
    }
    return 0;
}

QString helpText(const QString& program)
{
    return QCoreApplication::translate(
               "CommandLine",
               "Usage: %1 [OPTION]... [FILE]...\n"
               "Keep personal databases of records, shown as cards or in a table.\n"
               "\n"
               "Each FILE is opened: a template (NAME.cardexoTemplate) or a CSV file to\n"
               "import, or a database folder (NAME.cardexo). When Cardexo already runs, it\n"
               "takes the files.\n"
               "\n"
               "  -h, --help       show this help and exit\n"
               "  -v, --version    show the version and exit\n"
               "\n"
               "Qt's own options (such as -platform or -style) are taken too.\n"
               "Databases are kept in $XDG_DATA_HOME/Tarsel/Cardexo, the settings in\n"
               "$XDG_CONFIG_HOME/Tarsel/Cardexo.ini.\n")
        .arg(program);
}
} // namespace

std::optional<Answer> immediateAnswer(const QStringList& arguments)
{
    std::optional<QString> unknown;
    // Starts after the program name; the first help or version request returns at once, even when
    // an unknown option came before it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Answer{helpText(programName(arguments)), 0};
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return Answer{
                QStringLiteral("%1 %2\n").arg(AppInfo::displayName(), AppInfo::shortVersion()), 0};
        // A lone "-" is a file name, as everywhere else.
        if (!argument.startsWith(QLatin1Char('-')) || argument.size() == 1)
            continue;
        if (const int length = qtOptionLength(argument)) {
            // Skips the option's value too: for "-platform xcb" the length is 2, so i moves past
            // "xcb", which would otherwise be read as a file name or an option.
            i += length - 1;
            continue;
        }
        // Help or the version asked for after a mistake still answers.
        if (!unknown)
            unknown = argument;
    }
    // Only the first unknown option is named; the status is 2 and the text goes to standard error.
    if (unknown) {
        const QString program = programName(arguments);
        return Answer{QCoreApplication::translate("CommandLine",
                                                  "%1: unrecognized option '%2'\n"
                                                  "Try '%1 --help' for more information.\n")
                          .arg(program, *unknown),
                      2, true};
    }
    return std::nullopt;
}

} // namespace CommandLine
