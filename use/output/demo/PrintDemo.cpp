// A developer's look at the printing of records:
//
//   cardexo-print-demo BUNDLE [--records N] [--pdf FILE] [--grab FOLDER]
//
// Prints the first N records of the bundle as card forms to FILE, or shows the print panel
// with its preview; with --grab it saves pictures of the panel and of the print dialog with
// its option tab into FOLDER and quits.

#include "AccessoryPrintViewController.h"
#include "DatabaseDocument.h"
#include "RecordCardPrinter.h"
#include "RecordPrintPanel.h"
#include "SettingsKeys.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("bundle"), QStringLiteral("the database bundle"));
    parser.addOption({QStringLiteral("records"), QStringLiteral("records to print"),
                      QStringLiteral("N"), QStringLiteral("2")});
    parser.addOption(
        {QStringLiteral("pdf"), QStringLiteral("write a PDF file"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("grab"), QStringLiteral("save pictures of the panels"),
                      QStringLiteral("FOLDER")});
    parser.process(app);
    // Without a bundle the help is shown and the program ends with exit code 2.
    if (parser.positionalArguments().isEmpty())
        parser.showHelp(2);
    const QString bundle = parser.positionalArguments().first();
    DatabaseDocument document(bundle);
    if (!document.read()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(bundle));
        return 1;
    }
    // The count comes from --records, 2 by default. mid keeps all records when the count exceeds
    // the list, and a count that is not a number becomes 0, so nothing is printed.
    const RecordList records =
        document.store().records().dbData().mid(0, parser.value(QStringLiteral("records")).toInt());
    // Held in a shared pointer because previewPages is given the printer as such, beside the print
    // function below.
    auto printer =
        std::make_shared<RecordCardPrinter>(document, [](const QString&) { return true; });
    if (parser.isSet(QStringLiteral("pdf"))) {
        const bool ok = printer->writePdf(parser.value(QStringLiteral("pdf")), records,
                                          PrintOptions::load(SettingsKey::PrintPrefs));
        std::printf("%s\n", ok ? "written" : "FAILED");
        return ok ? 0 : 1;
    }
    auto* panel = new RecordPrintPanel(
        nullptr, SettingsKey::PrintPrefs, true,
        [&](QPrinter& device, const PrintOptions& options) {
            // The panel's print calls reach the printer and records by reference; both live in
            // main until app.exec returns.
            return printer->print(device, records, options);
        },
        RecordCardPrinter::previewPages(printer, records));
    panel->resize(900, 700);
    panel->show();
    if (parser.isSet(QStringLiteral("grab"))) {
        const QDir folder(parser.value(QStringLiteral("grab")));
        // After 1.5 seconds, leaving the panel time to show and draw, the panel is grabbed and the
        // print dialog is opened with the option tab filled from the panel's options. The timer is
        // bound to the panel, so it does not fire once the panel is gone.
        QTimer::singleShot(1500, panel, [panel, folder] {
            panel->grab().save(folder.filePath(QStringLiteral("print-panel.png")));
            QPrintDialog dialog(&panel->printer(), panel);
            auto* tab = new AccessoryPrintViewController(true);
            tab->setOptions(panel->options());
            dialog.setOptionTabs({tab});
            // This timer fires inside dialog.exec below, so the captured dialog reference is still
            // alive. Half a second after opening the options part, it grabs that view and rejects
            // the dialog.
            QTimer::singleShot(1000, &dialog, [&dialog, folder] {
                dialog.grab().save(folder.filePath(QStringLiteral("print-dialog.png")));
                // The options part opened, its own tab brought forward.
                for (QPushButton* button : dialog.findChildren<QPushButton*>())
                    if (button->text().contains(QLatin1String("Options")))
                        button->click();
                if (auto* tabs = dialog.findChild<QTabWidget*>())
                    for (int i = 0; i < tabs->count(); ++i)
                        if (tabs->tabText(i) == QLatin1String("Cardexo"))
                            tabs->setCurrentIndex(i);
                QTimer::singleShot(500, &dialog, [&dialog, folder] {
                    dialog.grab().save(folder.filePath(QStringLiteral("print-dialog-options.png")));
                    dialog.reject();
                });
            });
            dialog.exec();
            // Once the dialog closes, quitting ends app.exec, so --grab runs without a user.
            QApplication::quit();
        });
    }
    return app.exec();
}
