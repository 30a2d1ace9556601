#pragma once

#include <QObject>

class DBList;
class DBListItemDelegate;
class NavigationController;
class QHBoxLayout;
class QMenu;
class QSlider;
class QToolButton;
class QWidget;
class TemplateChooser;

// The widgets of the Open section: the tiles of the databases and the bottom bar with the
// action menu, the ways to the template chooser, the sort order and the tile size, and above
// them in the section's view stack the template chooser and its preview. They keep the size of
// the main window's content area, as every view of the stack does.
class OpenSectionView : public QObject {
    Q_OBJECT
public:
    OpenSectionView(QWidget* container, NavigationController& stack, QObject* parent = nullptr);

    // Takes a control of the main window into the bottom bar, at its far end.
    bool placeInBottomBar(QWidget* control);
    // The window the section is shown in.
    QWidget* libraryWindow() const;
    // 0 by date, 1 by name; -1 before one is set.
    int sortSegment() const;
    void setSortSegment(int segment);

    // The chooser whose views go above the tiles (taken into the content area, hidden).
    void setTemplateChooser(TemplateChooser* chooser);
    TemplateChooser* templateChooser() const { return templateChooser_; }
    // Shows the chooser over the tiles, to make a new database (`create`) or to see the
    // templates; false without a chooser.
    bool showTemplateChooser(bool create);
    // Return and Escape of the main window while a view above the tiles is shown; true when
    // taken.
    bool manageReturn();
    bool manageEscape();

    QWidget* view() const { return view_; }
    DBList* dbList() const { return dbList_; }
    DBListItemDelegate* tileDelegate() const { return tileDelegate_; }
    QSlider* slider() const { return slider_; }
    QToolButton* actionButton() const { return actionButton_; }
    QMenu* actionMenu() const { return actionMenu_; }
    QToolButton* newDBButton() const { return newDBButton_; }
    QToolButton* templatesButton() const { return templatesButton_; }
    // Date (0) and Name (1).
    QToolButton* sortButton(int segment) const;

signals:
    void newDatabaseClicked();
    void templatesClicked();
    void sortClicked(int segment);

private:
    QWidget* container_ = nullptr;
    NavigationController& stack_;
    TemplateChooser* templateChooser_ = nullptr;
    QWidget* view_ = nullptr;
    DBList* dbList_ = nullptr;
    DBListItemDelegate* tileDelegate_ = nullptr;
    QSlider* slider_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr; // the bottom bar
    QToolButton* sortButtons_[2] = {};
    QToolButton* actionButton_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    QToolButton* newDBButton_ = nullptr;
    QToolButton* templatesButton_ = nullptr;
};
