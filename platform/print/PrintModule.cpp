/*
 * Fills the print module's function table with thin wrappers over Qt Print Support, each
 * forwarding to QPrinter, QPrintDialog or QPrintPreviewWidget. module() returns a pointer to that
 * single constant table. Printers are made and deleted only here, through makePrinter and
 * destroyPrinter.
 */
#include "PrintModule.h"

#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

namespace {

QPrinter* makePrinter(QPrinter::PrinterMode mode)
{
    return new QPrinter(mode);
}

void destroyPrinter(QPrinter* printer)
{
    delete printer;
}

void setResolution(QPrinter& printer, int dotsPerInch)
{
    printer.setResolution(dotsPerInch);
}

QString docName(const QPrinter& printer)
{
    return printer.docName();
}

void setDocName(QPrinter& printer, const QString& name)
{
    printer.setDocName(name);
}

void abort(QPrinter& printer)
{
    printer.abort();
}

QDialog* makeDialog(QPrinter* printer, QWidget* parent, const QList<QWidget*>& optionTabs)
{
    auto* dialog = new QPrintDialog(printer, parent);
    dialog->setOptionTabs(optionTabs);
    return dialog;
}

QWidget* makePreview(QPrinter* printer, QWidget* parent, std::function<void(QPrinter*)> paint)
{
    auto* preview = new QPrintPreviewWidget(printer, parent);
    // The preview is the connection's context, so paint stops being called once the preview is
    // gone; it runs at each paintRequested.
    QObject::connect(preview, &QPrintPreviewWidget::paintRequested, preview, std::move(paint));
    return preview;
}

int pageCount(const QWidget* preview)
{
    // preview must be a widget made by makePreview, since the cast does not check its type.
    return static_cast<const QPrintPreviewWidget*>(preview)->pageCount();
}

const Printing::Module kModule{makePrinter, destroyPrinter, setResolution, docName,  setDocName,
                               abort,       makeDialog,     makePreview,   pageCount};

} // namespace

const Printing::Module* PrintModule::module()
{
    return &kModule;
}
