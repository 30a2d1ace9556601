#pragma once

#include <QString>

class QLineEdit;
class QToolButton;
class QWidget;

// What a section of a database window may use of the window that holds it.
class SectionHost {
public:
    virtual ~SectionHost() = default;
    // The database window, for sheets and alerts.
    virtual QWidget* hostWindow() const = 0;
    virtual QLineEdit* searchField() const = 0;
    // The Use section's toolbar controls.
    virtual QToolButton* sortingButton() const = 0;
    virtual QToolButton* viewsButton() const = 0;
    virtual QToolButton* customizeButton() const = 0;
    // True when the protected action may go on (always when protection is off).
    virtual bool askAccessCodeWithInfoText(const QString& text) = 0;
};
