/*
 * Builds and runs the options sheet for mailing records, then hands the chosen options to a
 * callback. displayAttachedTo stores the mode, shows either the CSV controls or the appearance and
 * picture boxes, and opens the sheet window-modal without blocking. OK, Cancel and Escape all end
 * in finish, which reads the options, closes the sheet and calls the stored callback.
 */
#include "MailOptionsWindowController.h"

#include "ExportCSVWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MailOptionsWindowController::MailOptionsWindowController()
{
    setWindowTitle(tr("Mail"));
    auto* layout = new QVBoxLayout(this);
    const auto box = [&](const QString& text, const QString& name, bool on) {
        auto* check = new QCheckBox(text, this);
        check->setObjectName(name);
        check->setChecked(on);
        layout->addWidget(check);
        return check;
    };
    appearance_ = box(tr("Include appearance"), QStringLiteral("appearance"), true);
    images_ = box(tr("Include pictures"), QStringLiteral("images"), true);
    fullResImages_ = box(tr("Full-size pictures"), QStringLiteral("fullResImages"), true);
    // Full-size pictures follow the pictures box from here on; displayAttachedTo sets the same
    // state at opening.
    connect(images_, &QCheckBox::toggled, this,
            [this](bool on) { fullResImages_->setEnabled(on); });
    auto* form = new QFormLayout;
    encoding_ = ExportCSVWindowController::makeEncodingPopUp(this);
    encoding_->setCurrentIndex(encoding_->findData(1)); // UTF-8
    encodingLabel_ = new QLabel(tr("Text encoding:"), this);
    form->addRow(encodingLabel_, encoding_);
    layout->addLayout(form);
    labels_ = box(tr("Write field names in the first row"), QStringLiteral("labels"), true);
    // Passwords leave in clear only when asked for.
    passwd_ = box(tr("Include passwords"), QStringLiteral("passwd"), false);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* okButton = buttons->addButton(QDialogButtonBox::Ok);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &MailOptionsWindowController::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &MailOptionsWindowController::cancel);
    layout->addWidget(buttons);
    // Closing deletes the sheet, so each instance serves one mail.
    setAttribute(Qt::WA_DeleteOnClose);
}

void MailOptionsWindowController::displayAttachedTo(QWidget* window, int mode, Done done)
{
    mode_ = mode;
    done_ = std::move(done);
    const bool csv = mode == MailAsCsv;
    appearance_->setVisible(!csv);
    images_->setVisible(!csv);
    fullResImages_->setVisible(!csv);
    // The toggled connection only follows later changes; this sets the state when the sheet opens.
    fullResImages_->setEnabled(images_->isChecked());
    encoding_->setVisible(csv);
    encodingLabel_->setVisible(csv);
    labels_->setVisible(csv);
    // With a window given, the sheet becomes a child of that window's top-level window; otherwise
    // it stays a window of its own.
    if (window)
        setParent(window->window(), Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    adjustSize();
    // open returns at once; the result arrives through finish.
    open();
}

MailOptions MailOptionsWindowController::options() const
{
    MailOptions options;
    options.passwords = passwd_->isChecked();
    options.encodingTag = encoding_->currentData().toInt();
    options.images = images_->isChecked();
    options.fullSize = fullResImages_->isChecked();
    options.appearance = appearance_->isChecked();
    options.labels = labels_->isChecked();
    return options;
}

void MailOptionsWindowController::ok()
{
    finish(1);
}

void MailOptionsWindowController::cancel()
{
    finish(0);
}

void MailOptionsWindowController::finish(int code)
{
    // The options are read before done() closes the sheet and deletes it.
    const MailOptions chosen = options();
    // done_ is moved out first, so a second call to finish finds no callback and calls nothing.
    Done callback = std::move(done_);
    done_ = nullptr;
    if (isVisible())
        done(code == 1 ? Accepted : Rejected); // deletes the sheet once the current event is over
    else
        deleteLater();
    // The callback runs after the sheet has been told to close; the object stays alive until
    // control returns to the event loop.
    if (callback)
        callback(code, chosen);
}

#include "moc_MailOptionsWindowController.cpp"
