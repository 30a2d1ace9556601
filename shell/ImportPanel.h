#pragma once

#include <QString>

class QWidget;

// The Import command's open panel: one CSV or text file, a database bundle (a folder whose name
// ends in ".cardexo", chosen as one item) or a template.
namespace ImportPanel {

QString chooseFile(QWidget* parent);

} // namespace ImportPanel
