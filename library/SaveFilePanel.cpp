/*
 * Asks for the path of an export, either through a save dialog or through a test function set by
 * setPanel, and appends the extension when the chosen path lacks it. The test function is kept
 * under a mutex and copied out before use, so it runs without the lock held.
 */
#include "SaveFilePanel.h"

#include "DialogFolders.h"
#include "ModalChild.h"

#include <QFileDialog>
#include <QMutex>

namespace {

QMutex saveFilePanelMutex;
SaveFilePanel::Panel& panelOverride()
{
    static SaveFilePanel::Panel panel;
    return panel;
}

} // namespace

namespace SaveFilePanel {

std::optional<QString> choose(QWidget* parent, const QString& proposedName,
                              const QString& nameFilter, const QString& extension)
{
    Panel panel;
    {
        QMutexLocker lock(&saveFilePanelMutex);
        // Copied under the lock, so a setPanel call during the panel neither changes this call nor
        // waits on it.
        panel = panelOverride();
    }
    std::optional<QString> chosen;
    if (panel) {
        chosen = panel(proposedName);
    } else {
        // On the heap as the parent's child: the parent may close while the panel is up.
        const ModalChild<QFileDialog> dialog(
            new QFileDialog(parent, QString(), QString(), nameFilter));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setDirectory(DialogFolders::startFolder(DialogFolders::Kind::Export));
        dialog->selectFile(proposedName + extension);
        // The null check after exec covers a dialog that was deleted along with its parent while
        // it was up.
        if (dialog->exec() != QDialog::Accepted || !dialog)
            return std::nullopt;
        const QString path = dialog->selectedFiles().value(0);
        if (!path.isEmpty())
            chosen = path;
        // The folder is remembered for the next export's start folder.
        DialogFolders::remember(DialogFolders::Kind::Export, path);
    }
    // The comparison ignores case: "Report" with ".csv" gives "Report.csv", while "Report.CSV" is
    // kept as it is.
    if (chosen && !chosen->endsWith(extension, Qt::CaseInsensitive))
        chosen = *chosen + extension;
    return chosen;
}

void setPanel(Panel panel)
{
    QMutexLocker lock(&saveFilePanelMutex);
    panelOverride() = std::move(panel);
}

} // namespace SaveFilePanel
