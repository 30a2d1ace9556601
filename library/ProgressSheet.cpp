#include "ProgressSheet.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ProgressSheet::ProgressSheet(const QString& messageText, const QString& informativeText,
                             QWidget* window)
    : QDialog(window ? window->window() : nullptr, Qt::Sheet)
{
    setObjectName(QStringLiteral("progressSheet"));
    auto* layout = new QVBoxLayout(this);
    message_ = new QLabel(messageText, this);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    informative_ = new QLabel(informativeText, this);
    informative_->setWordWrap(true);
    bar_ = new QProgressBar(this);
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
    deleteLater();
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
