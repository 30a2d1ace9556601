#pragma once

#include "RowSelection.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class CardListModel;
class CardListView;
class FieldsView;
class QAbstractItemView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class RecordListDelegate;
class UseRecordListViewController;

// The widgets of the Use section: the groups bar's place, the card list (with the appearance
// panel's place below it) beside the card form, the record table, and the bar under them with
// add and delete, the count, the sort field and order, and cards or table. It shows what the
// section tells it and reports clicks and keys as signals; it decides nothing.
class UseSectionView : public QObject {
    Q_OBJECT
public:
    // How near the card view's divider may come to its left and right edges.
    static constexpr int kCardListMinimumWidth = 199;
    static constexpr int kFormMinimumWidth = 715;

    // `tableOwner` hears the record table.
    UseSectionView(CardListModel* cardModel, RecordListDelegate* tableOwner,
                   QObject* parent = nullptr);

    // The root widget; the database window takes it in and deletes it with itself.
    QWidget* widget() const { return view_; }
    QAbstractItemView* cardList() const;
    FieldsView* fieldsView() const { return fieldsView_; }
    QScrollArea* formScroll() const { return formScroll_; }
    UseRecordListViewController* table() const { return tableController_; }
    QLabel* welcomeLabel() const { return welcome_; }
    QLabel* recordCountLabel() const { return countLabel_; }

    // The groups bar above the records, the appearance panel below the card list, and the
    // panel's button in the bar, left of the count.
    void setGroupsBarWidget(QWidget* widget);
    void setAppearancePanel(QWidget* panel, bool tableShown);
    void addBarButton(QWidget* button);
    // The database window's search field: Return searches, emptying it ends the search, and its
    // menu offers the recent searches `recents` gives.
    void attachSearchField(QLineEdit* field, std::function<QStringList()> recents);
    // The database window's toolbar buttons for the sort field, cards or table, and the panel.
    void attachToolbar(QToolButton* sorting, QToolButton* views, QToolButton* customize);

    // The card list's selected rows, ascending.
    RowSelection selectedRows() const;
    // Makes these rows the card list's selection; the first becomes current and is scrolled to.
    void selectRows(const RowSelection& rows, int rowCount);

    // The form's place: the welcome (nothing listed), the form (one record selected), or blank.
    enum class FormPage { Welcome = 0, Form = 1, Blank = 2 };
    bool isFormShown() const;
    void showFormPage(FormPage page);
    // What is listed: the text shown where nothing is, the count under the list.
    void showListed(const QString& emptyText, int count, int selectedCount);
    void updateButtons(bool canAdd, bool canDelete, bool hasFields);
    void updateSortControls(const QString& title, bool ascending, QToolButton* toolbarButton);
    // The table in place of the card list and form, or back; the focus is the caller's.
    void showTable(bool shown);

    // The sort field menu of these (title, field ID) entries, `current` checked (or, when not
    // among them, "Date Created" for -1 and "Date Modified" otherwise).
    QMenu* sortMenu(const QList<QPair<QString, qint64>>& fields, qint64 current,
                    const std::function<void(qint64)>& choose);
    // Shows `menu` (which the caller hands over) at the mouse and deletes it once closed.
    void popUpMenu(QMenu* menu);
    // Takes the focus from the widget inside `area` that has it.
    static void clearFocusIn(QWidget* area);
    // Scrolls the form to the editor holding `widget`, a widget of the form that took the focus.
    void scrollFormTo(QWidget* widget);

signals:
    void addClicked();
    void removeClicked();
    void cardViewClicked();
    void tableViewClicked();
    void sortFieldClicked(QWidget* anchor);
    void sortOrderClicked();
    // Return in the search field or a recent search chosen; the field emptied.
    void searchRequested();
    void searchCleared();
    void clearRecentSearchesClicked();
    // The toolbar's views and panel buttons.
    void viewsClicked();
    void customizeClicked();
    void cardSelectionChanged();
    // A right click on the card list; -1 below the last row.
    void cardMenuRequested(int row);
    // Delete (or Backspace) and Tab in the card list.
    void deletePressed();
    void tabPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildInterface(CardListModel* cardModel, RecordListDelegate* tableOwner);

    QPointer<QWidget> view_;
    QWidget* groupsBarSlot_ = nullptr;
    QWidget* appearanceSlot_ = nullptr;
    QStackedWidget* views_ = nullptr;
    CardListView* cardList_ = nullptr;
    QStackedWidget* formArea_ = nullptr;
    QLabel* welcome_ = nullptr;
    QLabel* welcomeTable_ = nullptr;
    QStackedWidget* tablePage_ = nullptr;
    QScrollArea* formScroll_ = nullptr;
    FieldsView* fieldsView_ = nullptr;
    UseRecordListViewController* tableController_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QToolButton* cardViewButton_ = nullptr;
    QToolButton* tableViewButton_ = nullptr;
    QToolButton* sortFieldButton_ = nullptr;
    QToolButton* sortOrderButton_ = nullptr;
    QMenu* sortMenu_ = nullptr;
    QHBoxLayout* barLayout_ = nullptr;
};
