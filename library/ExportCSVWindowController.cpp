/*
 * A one-use dialog that collects CSV export options (encoding, header row, passwords) and hands
 * them to a delegate. displayAttachedTo records the delegate, the caller's value, the name and the
 * mode. It then shows the sheet window-modal, or calls next at once when the "Export CSV" setting
 * is false. next saves the options, copies what it needs into locals and closes the sheet. It then
 * calls the delegate method for the mode, asking for a file path first in file mode. Options are
 * restored from settings at construction, so the skipped sheet still uses them.
 */
#include "ExportCSVWindowController.h"

#include "SaveFilePanel.h"

#include "Alert.h"
#include "MainThread.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kLabels = QStringLiteral("labels");
const QString kEncoding = QStringLiteral("encoding");
const QString kRecords = QStringLiteral("records");
const QString kPasswd = QStringLiteral("passwd");

} // namespace

// The sheet has no parent until displayAttachedTo attaches it to a window.
ExportCSVWindowController::ExportCSVWindowController() : QDialog(nullptr, Qt::Sheet)
{
    setObjectName(QStringLiteral("exportCSVSheet"));
    // Closing with done() deletes the sheet.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Export CSV"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    encoding_ = makeEncodingPopUp(this);
    form->addRow(tr("Text encoding:"), encoding_);
    fieldsLabel_ = new QCheckBox(tr("Write field names in the first row"), this);
    fieldsLabel_->setObjectName(QStringLiteral("fieldsLabel"));
    fieldsLabel_->setChecked(true);
    exportPasswd_ = new QCheckBox(tr("Include passwords"), this);
    exportPasswd_->setObjectName(QStringLiteral("exportPasswd"));
    layout->addLayout(form);
    layout->addWidget(fieldsLabel_);
    layout->addWidget(exportPasswd_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* nextButton = buttons->addButton(tr("Next"), QDialogButtonBox::AcceptRole);
    nextButton->setObjectName(QStringLiteral("next"));
    nextButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportCSVWindowController::next);
    connect(buttons, &QDialogButtonBox::rejected, this, &ExportCSVWindowController::cancel);
    layout->addWidget(buttons);
    // Restored here so that the path in displayAttachedTo that skips the sheet sees the saved
    // options.
    restoreOptions();
}

QComboBox* ExportCSVWindowController::makeEncodingPopUp(QWidget* parent)
{
    auto* popUp = new QComboBox(parent);
    popUp->setObjectName(QStringLiteral("encoding"));
    // The item data are the encoding tags that settings store and CsvEncodings::fromTag reads; the
    // default is the item with tag 1.
    popUp->addItem(tr("UTF-16"), 0);
    popUp->addItem(tr("UTF-8"), 1);
    popUp->addItem(tr("Mac Roman"), 2);
    popUp->addItem(tr("ISO Latin 1"), 3);
    popUp->addItem(tr("ASCII"), 4);
    popUp->setCurrentIndex(1);
    return popUp;
}

void ExportCSVWindowController::restoreOptions()
{
    Settings& settings = Settings::instance();
    // With nothing saved, the defaults set above stay.
    if (!settings.contains(SettingsKey::CsvExport))
        return;
    const QVariantMap options = settings.mapValue(SettingsKey::CsvExport);
    fieldsLabel_->setChecked(options.value(kLabels, fieldsLabel_->isChecked()).toBool());
    // A map without an encoding entry reads as tag 0 and selects that item; a tag with no item
    // leaves the selection alone.
    const int index = encoding_->findData(options.value(kEncoding).toInt());
    if (index >= 0)
        encoding_->setCurrentIndex(index);
    records_ = options.value(kRecords).toInt();
    exportPasswd_->setChecked(options.value(kPasswd).toBool());
}

void ExportCSVWindowController::saveOptions() const
{
    // The whole map is written each time, so every key reflects the sheet as it stood when it was
    // confirmed.
    Settings::instance().setValue(SettingsKey::CsvExport,
                                  QVariantMap{{kLabels, fieldsLabel_->isChecked()},
                                              {kEncoding, encoding_->currentData().toInt()},
                                              {kRecords, records_},
                                              {kPasswd, exportPasswd_->isChecked()}});
}

void ExportCSVWindowController::displayAttachedTo(QWidget* window,
                                                  ExportCSVWindowControllerDelegate* delegate,
                                                  const QString& dbName, const QVariant& userInfo,
                                                  int mode)
{
    delegate_ = delegate;
    // Yields nullptr when the delegate is no QObject. Such a delegate is then assumed to outlive
    // the export, since nothing can watch it.
    delegateObject_ = dynamic_cast<QObject*>(delegate);
    delegateIsObject_ = !delegateObject_.isNull();
    uInfo_ = userInfo;
    dbName_ = dbName;
    mode_ = mode;
    // The top-level window, so the sheet attaches to it and not to an inner widget.
    window_ = window ? window->window() : nullptr;
    Settings& settings = Settings::instance();
    // Only an explicit false skips the sheet; no setting at all shows it.
    if (settings.contains(SettingsKey::ExportCSV) && !settings.boolValue(SettingsKey::ExportCSV)) {
        next();
        return;
    }
    if (window_)
        setParent(window_, Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
}

void ExportCSVWindowController::next()
{
    // Saved before cancel, which ends the sheet.
    saveOptions();
    const CsvEncoding encoding = CsvEncodings::fromTag(encoding_->currentData().toInt());
    const bool labels = fieldsLabel_->isChecked();
    const bool passwords = exportPasswd_->isChecked();
    // Copied into locals so that what follows, including the delegate calls and the file panel,
    // uses copies rather than members of the closing sheet.
    ExportCSVWindowControllerDelegate* delegate = delegate_;
    const QVariant info = uInfo_;
    const QString name = QFileInfo(dbName_).completeBaseName();
    QWidget* window = window_;
    const QPointer<QObject> delegateObject = delegateObject_;
    const bool delegateIsObject = delegateIsObject_;
    // True while a delegate was given and, if it was a QObject, still exists. It is checked again
    // after the file panel, since the delegate may go while the panel is up.
    const auto delegateThere = [&] { return delegate && (!delegateIsObject || delegateObject); };
    cancel();
    if (!delegateThere())
        return;
    switch (mode_) {
    case Mail:
        // An empty Done means no completion call comes back.
        delegate->exportCSVFileToEmail(encoding, labels, passwords, info, {});
        break;
    case Dropbox:
        delegate->exportCSVFileToDropbox(encoding, labels, passwords, info, {});
        break;
    default:
        // No path (the panel was dismissed) means nothing is exported.
        if (const std::optional<QString> path = SaveFilePanel::choose(
                window, name, tr("Comma-separated values (*.csv)"), QStringLiteral(".csv"));
            path && delegateThere())
            delegate->exportCSVFile(*path, encoding, labels, passwords, info, {});
        break;
    }
}

void ExportCSVWindowController::cancel()
{
    if (isVisible())
        done(Rejected); // deletes the sheet once the current event is over
    else
        deleteLater();
}

bool ExportCSVWindowController::askUserAboutEncodingError()
{
    bool goOn = false;
    // Blocks the asking thread until the alert has been answered on the main thread. That is why
    // capturing goOn by reference holds.
    MainThread::runAndWait([&goOn] {
        const AlertResult answer = Alert::run(
            {tr("An error occurred exporting the file"),
             tr("The data can’t be encoded without losing some information, some characters may "
                "be removed or altered in conversion. Try to use a different encoding format."),
             {tr("Cancel"), tr("Continue Anyway")}});
        // Button 1 is "Continue Anyway"; any other answer returns false.
        goOn = answer.button == 1;
    });
    return goOn;
}

#include "moc_ExportCSVWindowController.cpp"
