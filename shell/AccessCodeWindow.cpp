/*
 * Builds the modal access-code dialog and forwards its widget events to the attached
 * AccessCodeLock: each edit of the field, a click on OK (with the current OK tag) and a click on
 * Cancel. With no lock set, these events do nothing. The lock drives the dialog back through the
 * view setters, such as enabling OK or changing the title. It ends the dialog with endModal, whose
 * tag becomes the return value of runModal.
 */
#include "AccessCodeWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccessCodeWindow::AccessCodeWindow(QWidget* parent)
    : QDialog(parent), title_(new QLabel(this)), field_(new QLineEdit(this)),
      biometrics_(new QCheckBox(tr("Use biometric authentication"), this)),
      ok_(new QPushButton(tr("OK"), this)), cancel_(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Access Code"));
    setWindowModality(Qt::ApplicationModal);
    field_->setEchoMode(QLineEdit::Password);
    field_->setMinimumWidth(260);
    title_->setWordWrap(true);
    biometrics_->setVisible(false);
    ok_->setDefault(true);
    // OK starts disabled but is the default button, so Enter confirms only after
    // setOkEnabled(true) has been called.
    ok_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(biometrics_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(field_);
    layout->addLayout(buttons);

    connect(field_, &QLineEdit::textChanged, this, [this] {
        if (lock_)
            lock_->controlTextDidChange();
    });
    // OK reports whatever okTag_ holds at the moment of the click, so setOkTag changes what the
    // same button means.
    connect(ok_, &QPushButton::clicked, this, [this] {
        if (lock_)
            lock_->passwdButtonClick(okTag_);
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (lock_)
            lock_->passwdButtonClick(AccessCodeLock::TagCancel);
    });
}

void AccessCodeWindow::setTitleText(const QString& text)
{
    title_->setText(text);
}

void AccessCodeWindow::setTitleHeight(int height)
{
    title_->setFixedHeight(height);
}

QString AccessCodeWindow::fieldText() const
{
    return field_->text();
}

void AccessCodeWindow::setFieldText(const QString& text)
{
    field_->setText(text);
}

void AccessCodeWindow::setOkEnabled(bool enabled)
{
    ok_->setEnabled(enabled);
}

void AccessCodeWindow::setOkTitle(const QString& title)
{
    ok_->setText(title);
}

void AccessCodeWindow::setBiometricsCheckboxVisible(bool visible)
{
    biometrics_->setVisible(visible);
}

bool AccessCodeWindow::biometricsCheckboxState() const
{
    return biometrics_->isChecked();
}

void AccessCodeWindow::setBiometricsCheckboxState(bool on)
{
    biometrics_->setChecked(on);
}

int AccessCodeWindow::runModal()
{
    field_->setFocus();
    // exec() returns the tag later passed to endModal, because done(tag) ends the dialog's loop
    // with that value.
    return exec();
}

void AccessCodeWindow::endModal(int tag)
{
    done(tag);
}

void AccessCodeWindow::reject()
{
    // With a lock, Escape or the close button goes to the lock as Cancel and the dialog stays open
    // until the lock ends it; without a lock the dialog closes as usual.
    if (lock_)
        lock_->passwdButtonClick(AccessCodeLock::TagCancel);
    else
        QDialog::reject();
}

#include "moc_AccessCodeWindow.cpp"
