#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>

// Creates the application data folder tree; false when a folder cannot be made.
static bool createDataFolders()
{
    const QString root =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tarsel/Cardexo";
    for (const char* sub : {"Databases", "Models", "Backups", "Backups/iPhone", "Backups/Mac"}) {
        if (!QDir().mkpath(root + '/' + sub))
            return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarsel"));
    QCoreApplication::setApplicationName(QStringLiteral("Cardexo"));
    if (!createDataFolders())
        return -1;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Cardexo"));
    window.resize(900, 600);
    window.show();
    return app.exec();
}
