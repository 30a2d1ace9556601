/*
 * Builds four number fields in a row and keeps their text mirrored in an IPAddressFields, which
 * decides how typed text spreads over the fields and which field gets the focus. Each edit's
 * textEdited signal goes through edited(), which copies all four edits into the model and lets it
 * split the text. It then writes back what changed, moves the focus and enables OK once every
 * field holds something. An event filter on the edits drops one Tab right after an automatic move,
 * and Enter without a valid address shows an alert instead of closing.
 */
#include "IPWindow.h"

#include "Alert.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

IPWindow::IPWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("iOS device IP address"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Enter the IP address of the iOS device:"), this));
    auto* row = new QHBoxLayout;
    // Digits and the dots that move on to the next field; a pasted address is spread out.
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    for (int i = 0; i < IPAddressFields::kCount; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setValidator(validator);
        edit->setAlignment(Qt::AlignCenter);
        edit->setMaximumWidth(60);
        edit->setAccessibleName(tr("Address part %1").arg(i + 1));
        edits_[size_t(i)] = edit;
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral("."), this));
        row->addWidget(edit);
        // The index i tells edited() which field the user typed into; the filter serves the Tab
        // handling below.
        connect(edit, &QLineEdit::textEdited, this, [this, i] { edited(i); });
        edit->installEventFilter(this);
    }
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // complete() only checks that each field holds text; whether the parts form an address is left
    // to address().
    ok_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void IPWindow::edited(int index)
{
    // Calls made while the fields are being written back are ignored.
    if (updating_)
        return;
    updating_ = true;
    for (int i = 0; i < IPAddressFields::kCount; ++i)
        fields_.setField(i, edits_[size_t(i)]->text());
    const int focus = fields_.textEdited(index, edits_[size_t(index)]->text());
    // Only differing fields are rewritten, so the untouched edits keep their cursor and undo
    // history.
    for (int i = 0; i < IPAddressFields::kCount; ++i)
        if (edits_[size_t(i)]->text() != fields_.field(i))
            edits_[size_t(i)]->setText(fields_.field(i));
    // Typing "192" into field 0 answers field 1, so the focus moves there and movedOnTo_ becomes
    // 1; any other edit clears it.
    movedOnTo_ = -1;
    if (focus != index) {
        edits_[size_t(focus)]->setFocus();
        movedOnTo_ = focus;
    }
    ok_->setEnabled(fields_.complete());
    updating_ = false;
}

bool IPWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only the first key press in the field reached by an automatic move is looked at; movedOnTo_
    // is cleared whatever the key.
    if (event->type() == QEvent::KeyPress && movedOnTo_ >= 0 &&
        watched == edits_[size_t(movedOnTo_)]) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
        const bool untouched = edits_[size_t(movedOnTo_)]->text().isEmpty();
        movedOnTo_ = -1;
        // The focus already moved on after a full field: the Tab typed out of habit is taken
        // as that move, not as a second one.
        if (tab && untouched)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void IPWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // An empty field or a part such as 300 gives an empty address; the key is then not passed to
    // QDialog, whose handling would press the default button.
    if (enter && address().isEmpty()) {
        AlertRequest alert;
        alert.messageText = tr("The address is incomplete.");
        alert.informativeText = tr("Enter the four numbers of the address, each from 0 to 255.");
        alert.icon = AlertIcon::Critical;
        Alert::run(alert, this);
        return;
    }
    QDialog::keyPressEvent(event);
}

#include "moc_IPWindow.cpp"
