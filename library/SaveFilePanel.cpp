#include "SaveFilePanel.h"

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
        panel = panelOverride();
    }
    std::optional<QString> chosen;
    if (panel) {
        chosen = panel(proposedName);
    } else {
        const QString path =
            QFileDialog::getSaveFileName(parent, QString(), proposedName + extension, nameFilter);
        if (!path.isEmpty())
            chosen = path;
    }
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
