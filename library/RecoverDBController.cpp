/*
 * Shows a sheet of three checkboxes for resetting a database that is not open; Reset is enabled
 * only while at least one box is ticked. ok copies the choices, shows a ProgressSheet, runs
 * DatabaseReset on a worker, then after a pause calls finish, which ends the progress sheet, tells
 * the delegate and removes the dialog. Cancel, Escape and finish all go through cancel, which
 * hides the dialog and schedules its deletion; only finish tells the delegate.
 */
#include "RecoverDBController.h"

#include "Background.h"
#include "DBEntry.h"
#include "FolderPaths.h"
#include "ProgressSheet.h"
#include "QuitRefusalRegistry.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {
// Atomic because setFinishPause and ok may run on different threads; ok reads it once per reset.
std::atomic<int> finishPause{1000};
}

RecoverDBController::RecoverDBController(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("recoverDB"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Choose the settings to reset to their defaults:"), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    group_ = new QCheckBox(tr("Delete all groups and smart groups"), this);
    appearance_ = new QCheckBox(tr("Reset the appearance of the record card"), this);
    displacement_ = new QCheckBox(tr("Show every field on a row of its own"), this);
    for (QCheckBox* box : {group_, appearance_, displacement_}) {
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &RecoverDBController::checkClicked);
    }
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(tr("Cancel"), this);
    okButton_ = new QPushButton(tr("Reset"), this);
    okButton_->setDefault(true);
    okButton_->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &RecoverDBController::cancel);
    connect(okButton_, &QPushButton::clicked, this, &RecoverDBController::ok);
}

void RecoverDBController::displayWithDBName(const QString& name, QWidget* window, Delegate delegate)
{
    name_ = name;
    delegate_ = std::move(delegate);
    // The title shows the name without its extension, while name_ keeps it for building the bundle
    // path.
    setWindowTitle(tr("Recover %1 database").arg(DBEntry::nameWithoutExtension(name)));
    if (window)
        setParent(window->window(), windowFlags() | Qt::Sheet);
    setWindowModality(Qt::WindowModal);
    open();
}

void RecoverDBController::checkClicked()
{
    // Recomputed after every click, so Reset mirrors whether any box is ticked.
    okButton_->setEnabled(group_->isChecked() || appearance_->isChecked() ||
                          displacement_->isChecked());
}

void RecoverDBController::ok()
{
    options_ = {group_->isChecked(), appearance_->isChecked(), displacement_->isChecked()};
    // Guards a direct call to ok with nothing ticked; it then acts as Cancel.
    if (!options_.any()) {
        cancel();
        return;
    }
    alert_ = new ProgressSheet(
        tr("Resetting"), tr("Resetting “%1” database…").arg(DBEntry::nameWithoutExtension(name_)),
        this);
    alert_->begin();

    // Copied into locals so the worker captures values and never reads the dialog's members from
    // its thread.
    const QString bundle = QDir(FolderPaths::databasesPath()).filePath(name_);
    const ResetOptions options = options_;
    const int pause = finishPause.load();
    // Quitting now would leave the bundle half reset; the sheet then stays a moment.
    auto busy = std::make_shared<QuitRefusalRegistry::Job>(QStringLiteral("Reset to defaults"));
    Background::run(
        this, [bundle, options] { return DatabaseReset::run(bundle, options); },
        [this, pause, busy](bool ok) {
            // The timer uses `this` as its context, so if the dialog is deleted first the callback
            // never runs.
            QTimer::singleShot(pause, this, [this, ok, busy] { finish(ok); });
        });
}

void RecoverDBController::finish(bool succeeded)
{
    // alert_ is a QPointer, so it is null if the progress sheet was already deleted.
    if (alert_)
        alert_->end();
    if (delegate_)
        delegate_(name_, succeeded);
    // cancel comes after the delegate call, so the delegate runs while the dialog still exists.
    cancel();
}

void RecoverDBController::cancel()
{
    hide();
    deleteLater();
}

void RecoverDBController::setFinishPause(int milliseconds)
{
    // Only resets started after this call use the new pause.
    finishPause = milliseconds;
}

#include "moc_RecoverDBController.cpp"
