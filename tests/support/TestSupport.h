#pragma once

#include "TimeScale.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QWidget;

namespace testsupport {

// The temporary folder that HOME points at for this test process.
QString homeFolder();

// Runs the event loop until `condition` holds or `timeoutMs` (scaled) passes; answers the
// condition. A wait that ends without it fails the running test with a message naming `what`
// and the place of the wait.
// (`file` and `line` are the caller's, as the compiler fills them in.)
bool waitUntil(const char* what, const std::function<bool()>& condition, int timeoutMs = 5000,
               const char* file = __builtin_FILE(), int line = __builtin_LINE());
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000,
               const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Runs the event loop for `ms`: for what may still arrive late, and must change nothing.
void runEventsFor(int ms);

// Until the program's pools hold no work (Background::sharedPool and besidePool), for at most
// `timeoutMs` (scaled); fails the running test when they still do.
bool waitForBackgroundWork(int timeoutMs = 30000, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE());

// Runs `act` once on the first modal dialog or open menu that inherits `className`, from the
// loop it runs; `act` may close its owner. Stops when the timer goes.
std::unique_ptr<QTimer> onceModal(const char* className, std::function<void(QWidget*)> act);

// Runs `act` once, from the modal loop of the first widget inheriting `className` that is
// shown, before anything else that loop would do (a scripted alert answer included): for an
// owner that goes while its alert is up. Stops when the returned object goes.
std::unique_ptr<QObject> onceShown(const char* className, std::function<void(QWidget*)> act);

// Sets the C library's locale for `category` as setlocale does; one the system lacks is looked
// for among the tests' own (`scripts/setup-deps.sh --tests` makes them). Whether it is set.
bool setCLocale(int category, const char* name);

// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes a file whole, making its folder first; a failure fails the running test.
void writeFile(const QString& path, const QByteArray& bytes);

// A PNG of `width` × `height` black pixels, one bit each, compressed to a few tens of kilobytes
// however large it is: a picture that is small as a file and huge once decoded.
QByteArray largeBlankPng(int width, int height);
// An icon file of one entry holding `picture` whose directory says 256 x 256 (ICO), or one
// block of `type` (ICNS, such as "ic10") holding it.
QByteArray icoAround(const QByteArray& picture);
QByteArray icnsAround(const char* type, const QByteArray& picture);

// Runs `run` once counting its file operations, then for each of them in turn: `prepare`, the
// run cut short right after that operation, and `afterCut` (a new start, checks, a second run).
// Answers how many points the run has.
int everyFaultPoint(const std::function<void()>& prepare, const std::function<void()>& run,
                    const std::function<void()>& afterCut);

} // namespace testsupport
