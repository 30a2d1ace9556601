/*
 * Builds the progress dialog the Dropbox windows share: a plain-text status line, a bar and a Stop
 * button, plus a picker layout that subclasses can add. The bar counts in thousandths of a file,
 * so the gateway's fractional increases show; value_ holds the running count, and setBarMaximum
 * resets it to zero. While the gateway reports a job running, the window holds a quit-refusal
 * token whose callback is abort(). The token is given back on jobFinished or in the destructor,
 * and the destructor ends it before letting the gateway go.
 */
#include "DropboxProgressWindow.h"

#include "QuitRefusalRegistry.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// Milliseconds a stopped job's window waits before it moves on; one value for every window.
int g_stopPause = 2000;
}

DropboxProgressWindow::DropboxProgressWindow(QWidget* parent)
    : QDialog(parent), gateway_(new DropboxController)
{
    layout_ = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setMinimumWidth(360);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    stop_ = new QPushButton(tr("Stop"), this);
    stop_->setAutoDefault(false);
    layout_->addWidget(status_);
    layout_->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    layout_->addLayout(buttons);
    connect(stop_, &QPushButton::clicked, this, &DropboxProgressWindow::abort);
    // While a job runs, quitting says so and offers to stop it.
    connect(gateway_, &DropboxController::jobStarted, this, [this] {
        // Only one token is held at a time, so a repeated jobStarted keeps the first hold.
        if (!quitToken_)
            quitToken_ = QuitRefusalRegistry::instance().begin(
                windowTitle().isEmpty() ? tr("Dropbox") : windowTitle(), [this] { abort(); });
    });
    connect(gateway_, &DropboxController::jobFinished, this, [this] { endQuitRefusal(); });
}

DropboxProgressWindow::~DropboxProgressWindow()
{
    // The refusal's callback calls abort() on this window, so the refusal ends before the window
    // goes.
    endQuitRefusal();
    detachGateway();
}

void DropboxProgressWindow::endQuitRefusal()
{
    if (quitToken_)
        QuitRefusalRegistry::instance().end(std::exchange(quitToken_, 0));
}

void DropboxProgressWindow::detachGateway()
{
    // release() hands the gateway back rather than deleting it; the null pointer then makes
    // abort() and later calls skip it.
    if (gateway_)
        gateway_->release();
    gateway_ = nullptr;
}

void DropboxProgressWindow::setStopPause(int ms)
{
    g_stopPause = ms;
}

int DropboxProgressWindow::stopPause()
{
    return g_stopPause;
}

QString DropboxProgressWindow::statusText() const
{
    return status_->text();
}

void DropboxProgressWindow::setStatus(const QString& text)
{
    status_->setText(text);
}

void DropboxProgressWindow::setBarMaximum(qint64 maximum)
{
    value_ = 0;
    // The range is scaled by 1000, and the maximum is capped at INT_MAX/1000 so the product fits
    // in an int: 12 files give a range of 0 to 12000.
    bar_->setRange(0, int(qMin<qint64>(maximum, INT_MAX / 1000)) * 1000);
    bar_->setValue(0);
}

void DropboxProgressWindow::setBusy()
{
    // A 0..0 range makes QProgressBar show its busy animation instead of a fraction.
    bar_->setRange(0, 0);
}

void DropboxProgressWindow::setProgressName(const QString& format, const QString& name,
                                            qint64 count)
{
    setStatus(format.arg(name));
    value_ = double(count);
    // The value is held at the bar's maximum: with a maximum of 12, count 5 gives 5000 and count
    // 20 gives 12000.
    bar_->setValue(int(qMin(value_ * 1000, double(bar_->maximum()))));
}

void DropboxProgressWindow::increaseBar(double by)
{
    // Increases add up in value_: 5 plus 0.25 gives 5.25, shown as 5250.
    value_ += by;
    bar_->setValue(int(qMin(value_ * 1000, double(bar_->maximum()))));
}

void DropboxProgressWindow::abort()
{
    // Stop is hidden so it cannot be pressed twice, and the bar stays busy until the job reports
    // its end.
    setStatus(tr("Stopping…"));
    stop_->hide();
    setBusy();
    if (gateway_)
        gateway_->stop();
}

void DropboxProgressWindow::addPicker(QWidget* list, const QString& okTitle)
{
    list_ = list;
    // Index 0 puts the list above the status line.
    layout_->insertWidget(0, list);
    ok_ = new QPushButton(okTitle, this);
    cancel_ = new QPushButton(tr("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    layout_->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, [this] { pick(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelPicking(); });
}

void DropboxProgressWindow::setPicking(bool picking)
{
    // Needs addPicker() first: list_, ok_ and cancel_ stay null until it runs.
    list_->setVisible(picking);
    ok_->setVisible(picking);
    cancel_->setVisible(picking);
    bar_->setVisible(!picking);
    stop_->setVisible(!picking);
    adjustSize();
}

void DropboxProgressWindow::showListing(const QString& status)
{
    // OK stays disabled until a selection enables it.
    ok_->setEnabled(false);
    setPicking(false);
    setBusy();
    setStatus(status);
    show();
    raise();
    activateWindow();
}

#include "moc_DropboxProgressWindow.cpp"
