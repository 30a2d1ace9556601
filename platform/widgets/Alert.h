#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

enum class AlertIcon {
    Automatic, // "Error" is critical, "Info" and a success informational, anything else a warning
    Warning,
    Information,
    Critical,
};

struct AlertRequest {
    QString messageText;     // the bold first line: "Error", "Warning", "Info", or a question
    QString informativeText; // the sentence that says what happened
    QStringList buttons{QStringLiteral("OK")}; // in order
    bool hasTextField = false;
    bool secureTextField = false;
    QString textFieldValue; // initial text of the field
    QString textFieldPlaceholder;
    int defaultButton = 0; // the index Return presses; a confirmation of harm names Cancel
    // The index Escape presses; -1: the button named Cancel, else the second of two.
    int escapeButton = -1;
    AlertIcon icon = AlertIcon::Automatic;
    // When set, a Help button that runs it and leaves the alert up.
    std::function<void()> help;
};

struct AlertResult {
    int button = 0; // index into AlertRequest::buttons; -1 when dismissed without a button
    QString text;   // the text field's content, when there was one
};

// The one way the program shows alerts. Tests arm the hook: then answers come from the scripted
// queue (or the default button, as Return would press, when it is empty), and every request is
// recorded. run() still shows its box and waits in its modal loop unless a test turns that off.
class Alert {
public:
    // Application-modal; returns when answered. When `parent` is deleted meanwhile, the box goes
    // with it and the answer is "dismissed" (-1): the caller checks its own owner.
    static AlertResult run(const AlertRequest& request, QWidget* parent = nullptr);
    // Window-modal sheet on `window`'s top-level window; `done` runs once when answered.
    static void openSheet(QWidget* window, const AlertRequest& request,
                          std::function<void(const AlertResult&)> done);

    // Shorthands for the usual one-button alerts.
    static void error(const QString& informativeText, QWidget* parent = nullptr);
    static void warning(const QString& informativeText, QWidget* parent = nullptr);
    static void info(const QString& informativeText, QWidget* parent = nullptr);

    // The alert as it would be shown, for a look at its layout; the caller owns it.
    static QMessageBox* build(const AlertRequest& request, QWidget* parent = nullptr);

    // Below this width titles get elided and text wraps word by word.
    static constexpr int kMinimumWidth = 420;

    struct TestHook {
        static void enable();
        static bool enabled();
        static void pushAnswer(AlertResult answer);
        static void pushAnswer(int button, const QString& text = {});
        static int pendingAnswers();
        static QList<AlertRequest> shown();
        static int unscriptedCount(); // alerts answered with the fallback because none was queued
        static void reset();
        // Scripted answers of run() come from the box's modal event loop, as a person's do (the
        // default); off, they come at once and nothing is shown.
        static void setRunsModalLoop(bool on);
        static bool runsModalLoop();
    };
};
