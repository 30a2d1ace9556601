// cardexo-make-template DESCRIPTION OUTPUT
// Makes the template file OUTPUT from its readable description (see TemplateDescription.h).
#include "TemplateBuilder.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so three entries mean exactly two arguments. Exit
    // code 2 is for wrong usage; 1 is for unreadable input, a bad description or a failed build.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: cardexo-make-template DESCRIPTION OUTPUT\n");
        return 2;
    }
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read\n", qPrintable(args[1]));
        return 1;
    }
    QString error;
    // The file is read as UTF-8. Both parse and build errors are printed after the description's
    // path.
    const std::optional<TemplateDescription> description =
        TemplateDescription::parse(QString::fromUtf8(file.readAll()), &error);
    if (!description) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    if (!TemplateBuilder::build(*description, args[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(error));
        return 1;
    }
    return 0;
}
