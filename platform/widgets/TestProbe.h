#pragma once

#include <QObject>

class LocalConnection;
class LocalListener;

// Lets the end-to-end scenarios see the screen as a person does: a local socket at the path in
// CARDEXO_TEST_PROBE answers which windows are up, which widget has the focus, and where a widget,
// menu item or list row is and what it shows. Scenarios then press keys and click through X, as a
// person would. Nothing listens unless that variable is set.
//
// One JSON object a line in, one a line out:
//   {"q":"windows"}                          visible top-level windows
//   {"q":"focus"}                            the focus widget and the active window
//   {"q":"modal"}                            the modal window's class, name and texts only: cheap
//                                            enough to be asked every few milliseconds while a
//                                            bench times the program
//   {"q":"widgets","name":N,"class":C}       visible widgets with that object name / class
//   {"q":"actions"}                          items of the visible menu bars and open menus
//   {"q":"drag"}                             whether a drag is under way
//   {"q":"items","name":N,"class":C}         cells of the first such visible item view, placed
//                                            ("shown":true: only the rows in view)
class TestProbe : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kEnvironmentVariable = "CARDEXO_TEST_PROBE";

    // Starts listening when the variable is set; call once the application object exists.
    static void startIfAsked();

private:
    explicit TestProbe(QObject* parent);
    bool listen(const QString& path);
    void serve(LocalConnection* socket);
    QByteArray answer(const QByteArray& request) const;

    LocalListener* server_ = nullptr;
};
