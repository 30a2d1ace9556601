/*
 * Builds and drives a window-modal progress sheet with a bold title, a wrapped sentence and a bar.
 * begin opens it with a busy bar, setProgress turns the bar into one that fills, offerStop adds a
 * Stop button, and end closes the sheet and schedules its deletion. Because reject does nothing,
 * Escape leaves it up while the job runs.
 */
#include "ProgressSheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ProgressSheet::ProgressSheet(const QString& messageText, const QString& informativeText,
                             QWidget* window)
    : QDialog(window ? window->window() : nullptr, Qt::Sheet)
{
    setObjectName(QStringLiteral("progressSheet"));
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(messageText, this);
    message_->setTextFormat(Qt::PlainText);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    informative_ = new QLabel(informativeText, this);
    informative_->setTextFormat(Qt::PlainText);
    informative_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    // A range of 0 to 0 makes QProgressBar show a busy indicator until setProgress gives a real
    // range.
    bar_->setRange(0, 0);
    bar_->setTextVisible(false);
    bar_->setFixedSize(kBarWidth, kBarHeight);
    layout->addWidget(message_);
    layout->addWidget(informative_);
    layout->addWidget(bar_);
    setWindowModality(Qt::WindowModal);
}

void ProgressSheet::begin()
{
    open();
}

void ProgressSheet::end()
{
    done(Accepted);
    // The sheet is deleted once control returns to the event loop, so the caller must not use its
    // pointer after end.
    deleteLater();
}

void ProgressSheet::setProgress(qint64 done, qint64 total, const QString& informativeText)
{
    if (!informativeText.isEmpty())
        informative_->setText(informativeText);
    // The bar counts in ints; large totals are scaled down.
    const qint64 scale = total > 1'000'000 ? total / 1'000'000 + 1 : 1;
    // The max with 1 keeps the range above 0 to 0, so a total of 0 shows an empty bar rather than
    // the busy indicator.
    bar_->setRange(0, int(std::max<qint64>(total, 1) / scale));
    bar_->setValue(int(std::clamp<qint64>(done, 0, total) / scale));
}

void ProgressSheet::offerStop(std::function<void()> stop)
{
    if (!stop_) {
        stop_ = new QPushButton(tr("Stop"), this);
        stop_->setObjectName(QStringLiteral("stopButton"));
        stop_->setAutoDefault(false);
        layout()->addWidget(stop_);
        layout()->setAlignment(stop_, Qt::AlignRight);
    }
    connect(stop_, &QPushButton::clicked, this, [this, stop = std::move(stop)] {
        // Disabled before calling `stop`, so a second click cannot call it again.
        stop_->setEnabled(false);
        stop();
    });
}

QString ProgressSheet::messageText() const
{
    return message_->text();
}

QString ProgressSheet::informativeText() const
{
    return informative_->text();
}

#include "moc_ProgressSheet.cpp"
