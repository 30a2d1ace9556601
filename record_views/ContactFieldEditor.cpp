#include "ContactFieldEditor.h"

#include "ContactMenu.h"
#include "ContactUrls.h"
#include "FieldType.h"
#include "FormTextField.h"
#include "ModalChild.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace {

QIcon& sharedArrow()
{
    static QIcon icon;
    return icon;
}

void dropSharedArrow()
{
    sharedArrow() = QIcon();
}

// The style's arrow pictures at the sizes it has them, read as the PNG files they are: asked for
// them, the style has Qt probe every image plugin it knows (loading them and their libraries)
// while the first card form is being made. Null when Qt has no such pictures.
QIcon commonStyleArrow()
{
    QIcon icon;
    for (const int size : {16, 32, 128}) {
        QImageReader reader(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/right-%1.png").arg(size),
            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// One arrow serves every button.
const QIcon& arrowIcon(const QStyle& style)
{
    QIcon& icon = sharedArrow();
    if (icon.isNull()) {
        icon = commonStyleArrow();
        if (icon.isNull())
            icon = style.standardIcon(QStyle::SP_ArrowRight);
        qAddPostRoutine(dropSharedArrow);
    }
    return icon;
}

} // namespace

ContactFieldEditor::ContactFieldEditor(FieldType type, QWidget* parent)
    : TextLineFieldEditor(type, parent)
{
    button_ = new QToolButton(this);
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setEnabled(false);
    switch (type) {
    case FieldType::Email:
        button_->setIcon(QIcon::fromTheme(QStringLiteral("mail-send"), arrowIcon(*style())));
        button_->setToolTip(tr("Send Email"));
        break;
    case FieldType::Phone:
        button_->setIcon(QIcon::fromTheme(QStringLiteral("call-start"), arrowIcon(*style())));
        button_->setToolTip(tr("Call"));
        break;
    default:
        button_->setIcon(
            QIcon::fromTheme(QStringLiteral("internet-web-browser"), arrowIcon(*style())));
        button_->setToolTip(tr("Open Link"));
        break;
    }
    button_->setAccessibleName(button_->toolTip());
    if (type == FieldType::Link)
        connect(button_, &QToolButton::clicked, this, &ContactFieldEditor::openLink);
    else
        connect(button_, &QToolButton::pressed, this, &ContactFieldEditor::buttonPressed);
    // The button acts on the text shown, so it follows the typing.
    connect(valueField_, &FormTextField::textEdited, this,
            [this] { button_->setEnabled(!shownText().isEmpty()); });
    layoutEditor();
}

void ContactFieldEditor::setText(const QString& text)
{
    if (text.isNull())
        return;
    button_->setEnabled(!text.isEmpty());
    TextLineFieldEditor::setText(text);
}

int ContactFieldEditor::gap() const
{
    return type() == FieldType::Link ? 13 : 8;
}

int ContactFieldEditor::trailingWidth() const
{
    return forPrint_ ? 21 - kRightMargin : button_->sizeHint().width() + gap();
}

void ContactFieldEditor::placeTrailing(double valueTop, double valueHeight, double labelTop,
                                       double labelHeight, bool multiline)
{
    const QSize size = button_->sizeHint();
    const double y = multiline ? labelTop + 2 : valueTop + (valueHeight - size.height()) / 2;
    Q_UNUSED(labelHeight);
    button_->setGeometry(width() - kRightMargin - size.width(), int(y), size.width(),
                         size.height());
}

void ContactFieldEditor::setForPrint(bool on)
{
    if (forPrint_ == on)
        return;
    forPrint_ = on;
    button_->setVisible(!on);
    layoutEditor();
}

QList<QAction*> ContactFieldEditor::menuActions()
{
    return ContactMenu::actions(type(), shownText(), this);
}

void ContactFieldEditor::buttonPressed()
{
    const QList<QAction*> actions = menuActions();
    if (actions.isEmpty())
        return;
    // A load may rebuild the form, this editor and its actions with it, while the menu is up.
    const QPointer<ContactFieldEditor> self(this);
    const ModalChild<QMenu> menu(new QMenu(this));
    menu->addActions(actions);
    menu->exec(button_->mapToGlobal(QPoint(0, button_->height())));
    if (!self)
        return;
    qDeleteAll(actions);
    button_->setDown(false);
}

void ContactFieldEditor::openLink()
{
    ContactMenu::openLink(shownText(), this);
}

void ContactFieldEditor::sendEmail()
{
    UrlOpener::open(ContactUrls::mailUrl(shownText()));
}

#include "moc_ContactFieldEditor.cpp"
