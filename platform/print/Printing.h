#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

// Printing through Qt Print Support, in a module of its own (cardexo-print.so, beside the program
// or in its library folder) opened at the first print, so that a start loads none of it. The
// program makes printers, print dialogs and previews through it and paints on a printer as on
// any paged device; the QPrinter type itself is only named here, never linked.
namespace Printing {

struct Module {
    QPrinter* (*makePrinter)(QPrinter::PrinterMode mode);
    void (*destroyPrinter)(QPrinter* printer);
    void (*setResolution)(QPrinter& printer, int dotsPerInch);
    QString (*docName)(const QPrinter& printer);
    void (*setDocName)(QPrinter& printer, const QString& name);
    void (*abort)(QPrinter& printer);
    // The system's print dialog for `printer`, with the program's own option tabs.
    QDialog* (*makeDialog)(QPrinter* printer, QWidget* parent, const QList<QWidget*>& optionTabs);
    // A preview of `printer`'s pages, drawn by `paint` at each refresh; it has the slots
    // updatePreview() and fitInView().
    QWidget* (*makePreview)(QPrinter* printer, QWidget* parent,
                            std::function<void(QPrinter* printer)> paint);
    int (*pageCount)(const QWidget* preview);
};

// The module, opened at the first call; null, with `error` saying why, when it cannot be.
const Module* module(QString* error = nullptr);
// Programs built with printing inside (the tests) hand it over here before the first use.
void provideBuiltIn(const Module* module);

// A printer made by the module; null, with `error` set, without it.
std::shared_ptr<QPrinter> makePrinter(QPrinter::PrinterMode mode, QString* error = nullptr);

// The printer `device` is, or null when it is another device.
inline QPrinter* printerOf(QPaintDevice& device)
{
    return device.devType() == QInternal::Printer ? static_cast<QPrinter*>(&device) : nullptr;
}

} // namespace Printing

// The module's one entry point.
#define CARDEXO_PRINT_ENTRY "cardexo_print_module"
