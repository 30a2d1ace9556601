/*
 * A pop-up of the field's items plus a trailing blank; the value is the chosen index, and -1 for
 * the blank. setPopUpContent rebuilds the list only when the items differ. setSelectedRow loads a
 * record's value without marking an edit. A user's pick records the previous selection for undo
 * and asks the delegate to save.
 */
#include "ChooseFieldEditor.h"

#include "CustomComboBox.h"
#include "FieldType.h"
#include "FormGeometry.h"

ChooseFieldEditor::ChooseFieldEditor(QWidget* parent) : FieldEditor(FieldType::Choose, parent)
{
    popUp_ = new CustomComboBox(this);
    // In the keyboard loop: Up and Down choose, Space opens the list. A click opens the list
    // without taking the focus from where the typing was.
    popUp_->setFocusPolicy(Qt::TabFocus);
    // activated is emitted only on user interaction, not by setCurrentIndex, so loading a record
    // never saves.
    connect(popUp_, &QComboBox::activated, this, &ChooseFieldEditor::popUpChanged);
    layoutEditor();
}

QWidget* ChooseFieldEditor::focusControl() const
{
    return popUp_;
}

void ChooseFieldEditor::setPopUpContent(const QStringList& items)
{
    QStringList content = items;
    // With the blank appended, the last index is always the blank.
    content.append(QString());
    // The count is compared too, so the list is rebuilt if the pop-up's items no longer match.
    if (content == popUpContent_ && popUp_->count() == content.size())
        return; // the same items (every record move hands them again)
    popUpContent_ = content;
    // The blocker keeps clear and addItems from emitting signals.
    const QSignalBlocker block(popUp_);
    popUp_->clear();
    popUp_->addItems(popUpContent_);
}

void ChooseFieldEditor::setSelectedRow(qint64 index)
{
    setEdited(false);
    // For example, three items plus the blank give a size of 4, so -1 becomes 3, the blank.
    if (index < 0)
        index = popUpContent_.size() - 1;
    const QSignalBlocker block(popUp_);
    // An index past the items (not expected: the store remaps choices) shows nothing.
    popUp_->setCurrentIndex(index < popUp_->count() ? int(index) : -1);
    // selection_ keeps the mapped index, so after -1 it holds the blank's index while text()
    // reports "-1".
    selection_ = index;
    layoutEditor();
}

QString ChooseFieldEditor::text() const
{
    const int index = popUp_->currentIndex();
    // For example, with three items, index 3 (the blank) or no selection gives "-1", and index 2
    // gives "2".
    if (index < 0 || index >= popUpContent_.size() - 1)
        return QStringLiteral("-1");
    return QString::number(index);
}

void ChooseFieldEditor::setObject(const QVariant& value)
{
    // setSelectedRow clears the edited flag, so it must be set afterwards.
    setSelectedRow(value.toLongLong());
    setEdited(true);
}

void ChooseFieldEditor::popUpChanged(int index)
{
    // The undo entry gets the selection from before the pick.
    beginChange(selection_);
    selection_ = index;
    askDelegateToSave();
}

void ChooseFieldEditor::setForPrint(bool on)
{
    popUp_->hidesArrows(on);
}

void ChooseFieldEditor::applyLook()
{
    const FormLook& look = this->look();
    popUp_->setFont(look.textFont);
    popUp_->setTextColor(look.textColor);
    popUp_->setTextShadow(look.textShadow);
    popUp_->setTextShadowColor(look.textShadowColor);
    popUp_->setShowsEdges(look.showsEdges);
    popUp_->setRectColor(look.labelColor);
}

void ChooseFieldEditor::layoutEditor()
{
    const double labelW = labelWidth();
    const double x = kLabelX + labelW + kGap;
    const double popUpW = std::max(40.0, width() - x - kRightMargin);
    FormGeometry::TextLineInput in = labelLineInput();
    const QString shown = popUp_->currentText();
    in.valueHeight = wrappedHeight(shown, popUp_->font(), popUpW - 7);
    in.valueIsOneLine = isOneLine(shown, popUp_->font(), in.valueHeight);
    in.minimumValueHeight = 19;
    const FormGeometry::TextLineFrames f = FormGeometry::textLineLayout(in);
    placeLabel(f);
    const double top = f.multiline ? f.valueTop + 1 : f.valueTop + 1;
    // The pop-up is at least 40 and at most 320 wide.
    popUp_->setGeometry(int(x), int(top), int(std::min(popUpW, 320.0)),
                        int(std::ceil(f.valueHeight)));
    setViewHeight(f.height);
}

#include "moc_ChooseFieldEditor.cpp"
