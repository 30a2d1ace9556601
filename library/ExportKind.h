#pragma once

#include <functional>

// The three exports of a database, by their index in the export menus and sheets: the bundle,
// its records as CSV, the database as a template.
enum class ExportKind { Bundle = 0, Csv = 1, Template = 2 };

inline bool isExportKind(int index)
{
    return index >= int(ExportKind::Bundle) && index <= int(ExportKind::Template);
}

// Runs the export chosen by `index`; an index that names none does nothing.
inline void runExport(int index, const std::function<void()>& bundle,
                      const std::function<void()>& csv, const std::function<void()>& asTemplate)
{
    if (!isExportKind(index))
        return;
    switch (ExportKind(index)) {
    case ExportKind::Bundle:
        bundle();
        break;
    case ExportKind::Csv:
        csv();
        break;
    case ExportKind::Template:
        asTemplate();
        break;
    }
}
