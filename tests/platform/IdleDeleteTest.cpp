#include "IdleDelete.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

// A window closed from inside a modal loop (an alert opened by one of its own events) outlives
// that loop; it goes once the program's loop is back at its top.
TEST(IdleDelete, anObjectOutlivesTheModalLoopItWasClosedIn)
{
    auto* window = new QObject;
    const QPointer<QObject> alive(window);
    bool keptThroughTheModalLoop = false;
    QEventLoop program; // the program's own loop
    QTimer::singleShot(0, &program, [&] {
        QEventLoop alert; // an alert's loop, opened from an event of the window
        QTimer::singleShot(0, &alert, [&] { deleteWhenIdle(window); });
        QTimer::singleShot(300, &alert, [&] {
            keptThroughTheModalLoop = !alive.isNull();
            alert.quit();
        });
        alert.exec();
    });
    QTimer::singleShot(5000, &program, &QEventLoop::quit);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &program, [&] {
        if (!alive)
            program.quit();
    });
    watch.start(10);
    program.exec();
    EXPECT_TRUE(keptThroughTheModalLoop);
    EXPECT_TRUE(alive.isNull()) << "still there 5 s after the modal loop ended";
}
