#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The save panel of the library's exports: it may create folders and proposes the name without
// its extension; the chosen path gets `extension` (".csv", ".cardexo") unless it ends with it.
// A parent closed while the panel is up takes the panel along, and nothing is chosen.
namespace SaveFilePanel {

std::optional<QString> choose(QWidget* parent, const QString& proposedName,
                              const QString& nameFilter, const QString& extension);

// Tests answer in place of the panel: `panel` gets the proposed name and answers a path or
// nothing (cancelled). An empty function brings the real panel back.
using Panel = std::function<std::optional<QString>(const QString& proposedName)>;
void setPanel(Panel panel);

} // namespace SaveFilePanel
