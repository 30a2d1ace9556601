#pragma once

#include <QString>

class QAction;
class QMenuBar;

// What a database window needs of the application controller: the program's menus in its own
// menu bar (every window has one on this desktop; the actions are shared) and the access code.
class ApplicationServices {
public:
    virtual ~ApplicationServices() = default;
    virtual void populateMenuBar(QMenuBar* bar) = 0;
    virtual QAction* actionForTag(int tag) const = 0;
    // Asks for the access code before a protected action when protection is on; true when the
    // action may go on.
    virtual bool askAccessCodeWithInfoText(const QString& text) = 0;
};
