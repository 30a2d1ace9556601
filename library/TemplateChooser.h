#pragma once

class QWidget;

// The template chooser and template library of the main window, as the library controller
// drives it. The chooser's views sit above the library in the main window's view stack.
class TemplateChooser {
public:
    virtual ~TemplateChooser() = default;
    virtual QWidget* chooserView() = 0; // the grid of templates
    virtual QWidget* previewView() = 0; // the preview of one template
    // true: choose a template for a new database; false: manage the user's templates.
    virtual void showTemplatesCreate(bool create) = 0;
    // Return while the preview is shown; true when it was used.
    virtual bool manageReturn() = 0;
    // Escape while the preview is shown.
    virtual void cancelPreview() = 0;
    virtual void reloadCustomTemplates() = 0;
    virtual void programEnding() = 0;
};
