#include "StructureSection.h"

#include "FieldPaletteView.h"
#include "SectionHost.h"
#include "StructureController.h"
#include "StructureFieldEditor.h"
#include "StructureFieldsView.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

StructureSection::StructureSection(SectionHost& host, DatabaseDocument& document)
    : controller_(std::make_unique<StructureController>(document, &host))
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("DefineFields"));
    // Wide enough for both panes at their narrowest, so the divider never has to give way.
    view_->setMinimumWidth(kPaletteMinimumWidth + kFieldsMinimumWidth);
    auto* layout = new QHBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Most windows never come here: the panes and their boxes are made when first shown.
    view_->installEventFilter(this);

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

bool StructureSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Show && !splitter_)
        buildPanes();
    return QObject::eventFilter(watched, event);
}

void StructureSection::buildPanes()
{
    splitter_ = new QSplitter(Qt::Horizontal, view_);
    splitter_->setChildrenCollapsible(false);
    view_->layout()->addWidget(splitter_);

    auto* left = new QWidget(splitter_);
    left->setMinimumWidth(kPaletteMinimumWidth);
    auto* leftLayout = new QVBoxLayout(left);
    auto* welcome = new QLabel(
        QObject::tr("Drag a field type into the list of fields to add a field. Drag a field by "
                    "its title to move it, or beside another field to pair them."),
        left);
    welcome->setWordWrap(true);
    palette_ = new FieldPaletteView(left);
    palette_->setObjectName(QStringLiteral("fieldPalette"));
    palette_->setAccessibleName(QObject::tr("Field types"));
    leftLayout->addWidget(welcome);
    leftLayout->addWidget(palette_, 1);

    scroll_ = new QScrollArea(splitter_);
    scroll_->setAccessibleName(QObject::tr("Fields"));
    scroll_->setMinimumWidth(kFieldsMinimumWidth);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fields_ = new StructureFieldsView(*controller_, palette_->owner());
    fields_->setObjectName(QStringLiteral("structureFields"));
    scroll_->setWidget(fields_);
    splitter_->addWidget(left);
    splitter_->addWidget(scroll_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kPaletteMinimumWidth + 40, kFieldsMinimumWidth + 200});
    // The view is being shown: the panes show with it, at their sizes, before the boxes come.
    splitter_->show();
    view_->layout()->activate();
    if (loaded_)
        controller_->load();
}

StructureSection::~StructureSection()
{
    // The view may already be gone with its window; the editors talk to the controller.
    delete view_.data();
}

void StructureSection::loadDocument(DatabaseDocument*)
{
    loaded_ = true;
    // The column follows the controller's new rows; a column not made yet reads them when made.
    if (splitter_)
        controller_->load();
}

bool StructureSection::hasChangesToSave()
{
    if (!view_ || !fields_) {
        controller_->leaveSection();
        return false;
    }
    if (QWidget* focus = QApplication::focusWidget(); focus && view_ && view_->isAncestorOf(focus))
        focus->clearFocus();
    for (StructureFieldEditor* e : fields_->builtEditors())
        e->setHighlighted(false);
    controller_->leaveSection();
    return false;
}

bool StructureSection::validate(int, QAction&)
{
    return false;
}

void StructureSection::perform(int) {}

void StructureSection::focusChanged(QWidget* old, QWidget* now)
{
    if (!view_ || !fields_)
        return;
    StructureFieldEditor* from = StructureFieldEditor::holding(old);
    StructureFieldEditor* to = StructureFieldEditor::holding(now);
    if (from && from != to && fields_->builtEditor(from->key()) == from)
        from->setHighlighted(false);
    if (to && fields_->builtEditor(to->key()) == to)
        to->setHighlighted(true);
}

#include "moc_StructureSection.cpp"
