#pragma once

class QAction;

// Whatever performs menu commands: a database window's current section, the window itself, the
// library. The application controller routes each command, by its tag, to one target and asks
// it before the command's menu opens and again before the command runs.
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // Whether the command can run now. May retitle or check the action, or refill its menu.
    // A target answers false for tags it does not know.
    virtual bool validate(int tag, QAction& action) = 0;
    // Runs the command; called only after validate() answered true.
    virtual void perform(int tag) = 0;
};
