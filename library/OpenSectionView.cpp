/*
 * Builds the library's widgets inside the main window's content area: the tile list with its
 * delegate, above a bottom bar. The bar holds the action menu button, the New Database and
 * Templates buttons, two sort buttons and the tile-size slider. Clicks are not acted on here; they
 * are passed on as newDatabaseClicked, templatesClicked and sortClicked. The template chooser's
 * views are placed in the same container and shown through the shared NavigationController stack,
 * which also decides where Return and Escape go. A filter on the container keeps every stacked
 * view its size.
 */
#include "OpenSectionView.h"

#include "DBList.h"
#include "DBListItemDelegate.h"

#include "NavigationController.h"
#include "TemplateChooser.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Keeps the library's views the size of the main window's content area.
class FillContainer : public QObject {
public:
    FillContainer(QWidget* container, NavigationController& stack)
        : QObject(container), stack_(stack)
    {
        container->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show as well as Resize, so each stacked view, hidden ones included, has the container's
        // rect before it is first seen.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QRect r = static_cast<QWidget*>(watched)->rect();
            for (QWidget* v : stack_.views())
                v->setGeometry(r);
        }
        // Returning false lets the container handle the event as usual.
        return false;
    }

private:
    NavigationController& stack_;
};

} // namespace

OpenSectionView::OpenSectionView(QWidget* container, NavigationController& stack, QObject* parent)
    : QObject(parent), container_(container), stack_(stack)
{
    // The container has no layout; view_ is sized only by the FillContainer filter.
    view_ = new QWidget(container);
    view_->setObjectName(QStringLiteral("openView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    dbList_ = new DBList(view_);
    dbList_->setObjectName(QStringLiteral("dbList"));
    dbList_->setAccessibleName(tr("Databases"));
    tileDelegate_ = new DBListItemDelegate(dbList_);
    dbList_->setTileDelegate(tileDelegate_);
    layout->addWidget(dbList_, 1);

    auto* bar = new QWidget(view_);
    // Kept so placeInBottomBar can append controls after construction.
    auto* barLayout = barLayout_ = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);

    actionButton_ = new QToolButton(bar);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setPopupMode(QToolButton::InstantPopup);
    actionButton_->setText(tr("Action"));
    actionMenu_ = new QMenu(actionButton_);
    actionMenu_->addAction(QString()); // the button's title item
    // The placeholder is hidden, so the menu shows only the actions added after it.
    actionMenu_->actions().first()->setVisible(false);
    actionButton_->setMenu(actionMenu_);
    barLayout->addWidget(actionButton_);
    // The way to the template chooser and to the user's templates.
    newDBButton_ = new QToolButton(bar);
    newDBButton_->setObjectName(QStringLiteral("newDatabase"));
    newDBButton_->setText(tr("New Database…"));
    connect(newDBButton_, &QToolButton::clicked, this, &OpenSectionView::newDatabaseClicked);
    barLayout->addWidget(newDBButton_);
    templatesButton_ = new QToolButton(bar);
    templatesButton_->setObjectName(QStringLiteral("templates"));
    templatesButton_->setText(tr("Templates…"));
    connect(templatesButton_, &QToolButton::clicked, this, &OpenSectionView::templatesClicked);
    barLayout->addWidget(templatesButton_);
    barLayout->addStretch();

    // One of the two is on, kept so by hand: in a button group the one that is off would lose
    // its place in the Tab order.
    const char* titles[] = {"Date", "Name"};
    // Segment 0 is Date and segment 1 is Name, matching OpenSectionState's sort segments.
    for (int segment = 0; segment < 2; ++segment) {
        auto* b = new QToolButton(bar);
        b->setObjectName(segment == 0 ? QStringLiteral("sortByDate")
                                      : QStringLiteral("sortByName"));
        b->setText(tr(titles[segment]));
        b->setCheckable(true);
        b->setFocusPolicy(Qt::TabFocus);
        sortButtons_[segment] = b;
        barLayout->addWidget(b);
        // Clicking the Date button while it is already on makes Qt turn it off. setSortSegment(0)
        // turns it on again, and sortClicked(0) is still emitted.
        connect(b, &QToolButton::clicked, this, [this, segment] {
            setSortSegment(segment);
            emit sortClicked(segment);
        });
    }

    barLayout->addSpacing(16);
    slider_ = new QSlider(Qt::Horizontal, bar);
    slider_->setObjectName(QStringLiteral("tileSize"));
    slider_->setAccessibleName(tr("Tile size"));
    slider_->setFixedWidth(120);
    barLayout->addWidget(slider_);
    layout->addWidget(bar);

    // The filter is parented to the container, which deletes it; no pointer is kept.
    new FillContainer(container, stack);
}

// Always returns true. Each call moves the control into the bar and adds 16 pixels of space before
// it, after the slider and after any control placed earlier.
bool OpenSectionView::placeInBottomBar(QWidget* control)
{
    // At the bar's far end, after the tile size.
    control->setParent(barLayout_->parentWidget());
    barLayout_->addSpacing(16);
    barLayout_->addWidget(control);
    control->show();
    return true;
}

QWidget* OpenSectionView::libraryWindow() const
{
    return view_->window();
}

// Returns -1 while neither button is on, as right after construction, because the constructor
// checks neither.
int OpenSectionView::sortSegment() const
{
    for (int segment = 0; segment < 2; ++segment)
        if (sortButtons_[segment]->isChecked())
            return segment;
    return -1;
}

QToolButton* OpenSectionView::sortButton(int segment) const
{
    return segment >= 0 && segment < 2 ? sortButtons_[segment] : nullptr;
}

void OpenSectionView::setSortSegment(int segment)
{
    // Out-of-range segments leave both buttons as they were.
    if (segment < 0 || segment >= 2)
        return;
    for (int i = 0; i < 2; ++i)
        sortButtons_[i]->setChecked(i == segment);
}

// A null chooser is stored too, and later showTemplateChooser returns false. The chooser's views
// are moved into the container, sized to it and hidden until pushed onto the stack.
void OpenSectionView::setTemplateChooser(TemplateChooser* chooser)
{
    templateChooser_ = chooser;
    if (!chooser)
        return;
    for (QWidget* v : {chooser->chooserView(), chooser->previewView()}) {
        if (v) {
            v->setParent(container_);
            v->setGeometry(container_->rect());
            v->hide();
        }
    }
}

bool OpenSectionView::showTemplateChooser(bool create)
{
    if (!templateChooser_)
        return false;
    stack_.pushView(templateChooser_->chooserView());
    templateChooser_->showTemplatesCreate(create);
    return true;
}

// Return goes to the chooser only when something other than the tiles or the chooser list is on
// top, such as its preview.
bool OpenSectionView::manageReturn()
{
    QWidget* top = stack_.topView();
    if (!templateChooser_ || !top || top == view_ || top == templateChooser_->chooserView())
        return false;
    return templateChooser_->manageReturn();
}

// With the chooser list on top, Escape pops it. With any other view above the tiles, the chooser's
// preview is cancelled. In both cases the key is consumed.
bool OpenSectionView::manageEscape()
{
    QWidget* top = stack_.topView();
    if (!top || top == view_ || !templateChooser_)
        return false;
    if (top == templateChooser_->chooserView()) {
        stack_.pop(); // the chooser goes, the tiles show
        return true;
    }
    templateChooser_->cancelPreview();
    return true;
}

#include "moc_OpenSectionView.cpp"
