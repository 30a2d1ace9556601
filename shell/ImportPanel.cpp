#include "ImportPanel.h"

#include "DialogFolders.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
// A bundle is a folder: choosing it must not step into it.
class BundleFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1) {
            const QFileInfo info(files.first());
            if (info.isDir() && info.suffix() == QLatin1String("cardexo")) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }
};
} // namespace

QString ImportPanel::chooseFile(QWidget* parent)
{
    BundleFileDialog dialog(parent, QObject::tr("Choose a file:"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(DialogFolders::startFolder(DialogFolders::Kind::Import));
    dialog.setNameFilter(QObject::tr(
        "Cardexo files (*.csv *.txt *.text *.cardexo *.cardexo.zip *.cardexoTemplate)"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return {};
    // The desktop's own dialog may not pick a folder as a file: a file chosen inside a bundle
    // stands for the bundle.
    QString chosen = files.first();
    const QFileInfo folder(QFileInfo(chosen).absolutePath());
    if (folder.suffix() == QLatin1String("cardexo") && !QFileInfo(chosen).isDir())
        chosen = folder.absoluteFilePath();
    DialogFolders::remember(DialogFolders::Kind::Import, chosen);
    return chosen;
}
