#pragma once

#include "TemplateChooser.h"
#include "TemplateFile.h"
#include "TemplateLibrary.h"
#include "TileGrid.h"
#include "TypeAheadSearch.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class NavigationController;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QSlider;
class QStandardItemModel;
class TemplateList;
class TemplateListItemDelegate;
class TemplateListModel;

// The template library of the main window in two modes: the new-database chooser (pick a
// template, preview its fields, create a database from it) and the management of the user's
// own templates (rename, delete, export). Its grid and preview sit above the library in the
// main window's view stack.
class NewDBController : public QObject, public TemplateChooser {
    Q_OBJECT
public:
    static constexpr int kSliderMinimum = TileGrid::kSliderMinimum;
    static constexpr int kSliderMaximum = TileGrid::kSliderMaximum;

    // Answers the path to export to, or nothing when the panel was cancelled.
    using SavePanel =
        std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)>;

    explicit NewDBController(NavigationController* navController, QObject* parent = nullptr);
    ~NewDBController() override;

    // --- TemplateChooser ---------------------------------------------------------------------
    QWidget* chooserView() override { return view_; }
    QWidget* previewView() override { return preview_; }
    void showTemplatesCreate(bool create) override;
    bool manageReturn() override;
    void cancelPreview() override;
    void reloadCustomTemplates() override;
    void programEnding() override;

    // --- The library --------------------------------------------------------------------------
    const TemplateLibrary& library() const { return library_; }
    bool templateExists(const QString& name) const { return library_.templateExists(name); }
    // Appends a user template already in `Models`; selects its tile and starts its rename.
    void addTemplate(const QString& path, bool select, bool edit);
    // Reads the pictures of the templates not drawn yet off the main thread, so that the chooser
    // opens with them; a tile drawn before they are in reads its own.
    void readLooksInBackground();

    // --- What the template tiles ask ----------------------------------------------------------
    void openTemplate(int index);
    // True when the template has that name afterwards.
    bool renameTemplate(int index, const QString& value);
    void deleteTemplate(int index);
    void exportTemplate(int index);
    // The export once the save panel answered; true on success.
    bool exportTemplateTo(int index, const QString& chosenPath);
    QMenu* tileMenu(int index);
    void startRename(int index);

    // --- Actions ------------------------------------------------------------------------------
    void createNewDB();
    void chooseTemplate();
    void sliderChanged();
    // The Delete command: only the user's own templates.
    void deleteSelected();
    bool canDeleteSelected() const;

    // --- State and widgets (tests) ------------------------------------------------------------
    bool isCreateMode() const { return state_; }
    const QString& selectedModelPath() const { return selectedModelPath_; }
    const QList<TemplatePreviewField>& templateStructure() const { return templateStructure_; }
    int selectedIndex() const;
    TemplateList* templateList() const { return templateList_; }
    TemplateListModel* model() const { return model_; }
    QSlider* slider() const { return slider_; }
    QListView* previewTable() const { return previewTable_; }
    QLabel* title() const { return title_; }
    QLabel* previewTitle() const { return previewTitle_; }
    QPushButton* createButton() const { return createButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* cancelPreviewButton() const { return cancelPreviewButton_; }
    QPushButton* chooseTemplateButton() const { return chooseTemplateButton_; }
    const TypeAhead& typeAhead() const { return grid_->typeAheadSearch()->typeAhead(); }
    QPushButton* doneButton() const { return doneButton_; }

    // The size of a template tile for slider value v.
    static QSizeF tileSize(double v);
    // The export's path: the chosen one, with ".cardexoTemplate" added unless it has exactly
    // that extension.
    static QString exportPath(const QString& chosenPath);
    static void setSavePanel(SavePanel panel);

signals:
    // The user asked to export the template file at `path` to Dropbox.
    void dropboxExportTemplate(const QString& path, const QString& name);
    // The user chose to create a database from the template file at `path`.
    void createNewDatabaseWithTemplate(const QString& path);

private:
    void buildChooserView();
    void buildPreviewView();
    void setWindowTitle(const QString& title);
    void reloadPreview();
    void selectionChanged();

    NavigationController* navController_ = nullptr;
    TemplateLibrary library_;
    QPointer<QWidget> view_;
    QPointer<QWidget> preview_;
    TemplateList* templateList_ = nullptr;
    TemplateListModel* model_ = nullptr;
    bool readingLooks_ = false;     // the templates' pictures are being read
    bool looksWantedAgain_ = false; // and more were asked for meanwhile
    TemplateListItemDelegate* tileDelegate_ = nullptr;
    QSlider* slider_ = nullptr;
    QListView* previewTable_ = nullptr;
    QStandardItemModel* previewModel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* previewTitle_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* cancelPreviewButton_ = nullptr;
    QPushButton* chooseTemplateButton_ = nullptr;
    TileGrid* grid_ = nullptr;
    QPushButton* doneButton_ = nullptr; // the way back to the library when managing
    QString selectedModelPath_;
    QList<TemplatePreviewField> templateStructure_;
    bool state_ = true;
};
