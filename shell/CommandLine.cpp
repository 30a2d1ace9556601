#include "CommandLine.h"

#include "AppInfo.h"

#include <QCoreApplication>

namespace CommandLine {

namespace {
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
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            const QString program = arguments.isEmpty() || arguments.first().isEmpty()
                                        ? QStringLiteral("cardexo")
                                        : arguments.first().section(QLatin1Char('/'), -1);
            return Answer{helpText(program), 0};
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return Answer{
                QStringLiteral("%1 %2\n").arg(AppInfo::displayName(), AppInfo::shortVersion()), 0};
    }
    return std::nullopt;
}

} // namespace CommandLine
