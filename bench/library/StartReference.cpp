// The yardstick of the program's start: a bare main window of the same size with a menu bar of
// a few menus, which quits once it has painted.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

class QuitAfterPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit); // after this paint is shown
        }
        return false;
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    for (const char* title : {"File", "Edit", "View", "Window", "Help"}) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(title));
        menu->addAction(QStringLiteral("Item"));
    }
    auto* content = new QLabel(QStringLiteral("Library"), &window);
    content->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(content);
    window.resize(960, 640);
    QuitAfterPaint quit;
    content->installEventFilter(&quit);
    window.show();
    return app.exec();
}
