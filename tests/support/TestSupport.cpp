/*
 * Helpers the test cases call. Waits pump the Qt event loop against a deadline scaled by
 * timeScale(), and on timeout they fail the running gtest case at the caller's file and line.
 * Hooks act on a dialog or a shown widget from inside the modal loop it opens. The rest read and
 * write files, build PNG, ICO and ICNS bytes by hand, and rerun an operation cut at each of its
 * fault points. The waits process the calling thread's events and the hooks filter or poll through
 * qApp, so they work on the thread that runs the application. The picture builders share
 * appendBigEndian and appendChunk to lay out PNG chunks.
 */
#include "TestSupport.h"

#include "FaultPoint.h"
#include "WorkPools.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace testsupport {

bool setCLocale(int category, const char* name)
{
    // The system's own locales are tried first; LOCPATH is touched only when the plain call fails.
    if (std::setlocale(category, name))
        return true;
    // The C library reads LOCPATH at each call: only this one looks in the tests' folder.
    const QByteArray saved = qgetenv("LOCPATH");
    // Whether LOCPATH was set at all is kept apart from its value, so a variable that was unset is
    // unset again afterwards rather than left defined.
    const bool wasSet = qEnvironmentVariableIsSet("LOCPATH");
    qputenv("LOCPATH", CARDEXO_TEST_LOCALES);
    const bool set = std::setlocale(category, name) != nullptr;
    if (wasSet)
        qputenv("LOCPATH", saved);
    else
        qunsetenv("LOCPATH");
    return set;
}

bool waitUntil(const char* what, const std::function<bool()>& condition, int timeoutMs,
               const char* file, int line)
{
    // The deadline is scaled but the message still shows the request, e.g. 5000 ms at scale 2
    // waits 10000 ms and reports "10000 ms (5000 ms x 2)".
    const int limit = scaled(timeoutMs);
    QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            // Checked once more after the deadline: events handled in the last pass may have made
            // the condition true, and that counts as success rather than a failure.
            if (condition())
                return true;
            ADD_FAILURE_AT(file, line) << "waited " << limit << " ms (" << timeoutMs << " ms x "
                                       << timeScale() << ") for " << what;
            return false;
        }
        // At most 10 ms of events per pass, then a 1 ms sleep so the loop does not spin a
        // processor while other threads do the work it waits on.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs, const char* file, int line)
{
    // Without a description, the failure names the wait's own place; the string lives until the
    // call returns, so its c_str stays valid throughout.
    const std::string what = std::string("the condition at ") + file + ":" + std::to_string(line);
    return waitUntil(what.c_str(), condition, timeoutMs, file, line);
}

void runEventsFor(int ms)
{
    // Unlike the waits, `ms` is not scaled by timeScale().
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

bool waitForBackgroundWork(int timeoutMs, const char* file, int line)
{
    const int limit = scaled(timeoutMs);
    // Success leaves no trace; on timeout the active thread counts are read at that moment and go
    // into the failure message.
    if (Background::waitForPools(limit))
        return true;
    ADD_FAILURE_AT(file, line) << "waited " << limit
                               << " ms for the program's pools to finish their work ("
                               << Background::sharedPool()->activeThreadCount() << " shared and "
                               << Background::besidePool()->activeThreadCount()
                               << " beside tasks still run)";
    return false;
}

std::unique_ptr<QTimer> onceModal(const char* className, std::function<void(QWidget*)> act)
{
    auto timer = std::make_unique<QTimer>();
    // Polls every 5 ms; a QTimer fires from whichever event loop the thread runs, so it also fires
    // inside the dialog's own modal loop.
    timer->setInterval(5);
    QTimer* poll = timer.get();
    // The timer is the connection's context, so the lambda goes with the returned timer;
    // `className` is kept only as a pointer and must outlive the timer.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, className, act = std::move(act)] {
        for (QWidget* widget :
             {QApplication::activeModalWidget(), QApplication::activePopupWidget()}) {
            if (widget && widget->inherits(className) && widget->isVisible()) {
                // Stopped before `act` runs, so an `act` that closes the dialog or opens another
                // cannot cause a second call.
                poll->stop();
                act(widget);
                return;
            }
        }
    });
    poll->start();
    return timer;
}

namespace {

class ShowWatch : public QObject {
public:
    ShowWatch(const char* className, std::function<void(QWidget*)> act)
        : className_(className), act_(std::move(act))
    {
        // Sees the events of every object in the application until the first matching show.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the first matching Show counts: target_ is set and the filter removed at once.
        // Acting from a posted event rather than here lets show() finish and the widget's modal
        // loop start, and the high priority puts `act` ahead of events already queued.
        if (event->type() == QEvent::Show && widget && !target_ && widget->inherits(className_)) {
            qApp->removeEventFilter(this);
            target_ = widget;
            // Posted ahead of what the loop already holds.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        // Never consumes the event, so the watched widget shows as usual.
        return false;
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        // target_ is a QPointer: if the widget was deleted before the posted event arrives, `act`
        // is skipped.
        if (target_)
            act_(target_);
        return true;
    }

private:
    const char* className_;
    std::function<void(QWidget*)> act_;
    QPointer<QWidget> target_;
};

} // namespace

std::unique_ptr<QObject> onceShown(const char* className, std::function<void(QWidget*)> act)
{
    return std::make_unique<ShowWatch>(className, std::move(act));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Makes any missing parent folders; a failure here shows up as the open failing below.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    // A write that returns fewer bytes than given, or -1, fails the test but leaves the partial
    // file in place.
    if (file.write(bytes) != bytes.size())
        ADD_FAILURE() << "short write to " << path.toStdString();
}

namespace {

quint32 pngCrc(const QByteArray& bytes)
{
    // Bitwise CRC-32 as PNG chunks carry it: start at all ones, shift each byte in low bit first,
    // invert at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(QByteArray& out, quint32 value)
{
    // Most significant byte first: 0x01020304 appends 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    // The length counts the data only, while the CRC covers type plus data, as PNG lays out a
    // chunk.
    appendBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type) + data;
    png.append(typed);
    appendBigEndian(png, pngCrc(typed));
}

} // namespace

QByteArray largeBlankPng(int width, int height)
{
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(1)); // bit depth
    header.append(char(0)); // greyscale
    // Compression, filter and interlace methods, all zero.
    header.append(3, char(0));
    // Each row: filter type 0, then the row's bits, all zero.
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), char(0));
    const QByteArray zlib = qCompress(rows, 9).mid(4); // without Qt's length prefix
    // The eight-byte PNG signature comes before the chunks.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray icoAround(const QByteArray& picture)
{
    const auto little = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray ico;
    little(ico, 0, 2);                   // reserved
    little(ico, 1, 2);                   // icon
    little(ico, 1, 2);                   // one entry
    ico.append(char(0)).append(char(0)); // 0 x 0: 256 x 256
    ico.append(char(0)).append(char(0)); // colours, reserved
    little(ico, 1, 2);                   // planes
    little(ico, 32, 2);                  // bits a pixel
    little(ico, quint32(picture.size()), 4);
    // The header takes 6 bytes (three 2-byte fields) and the one directory entry 16 (four single
    // bytes, two 2-byte and two 4-byte fields), so the picture starts at 22.
    little(ico, 22, 4); // right after the directory
    return ico + picture;
}

QByteArray icnsAround(const char* type, const QByteArray& picture)
{
    QByteArray block(type, 4);
    // Each length includes its own 8-byte type-and-length header: a 100-byte picture makes a
    // 108-byte block and a 116-byte file.
    appendBigEndian(block, quint32(picture.size() + 8));
    block += picture;
    QByteArray icns("icns", 4);
    appendBigEndian(icns, quint32(block.size() + 8));
    return icns + block;
}

} // namespace testsupport

int testsupport::everyFaultPoint(const std::function<void()>& prepare,
                                 const std::function<void()>& run,
                                 const std::function<void()>& afterCut)
{
    prepare();
    // A first run armed at 0 only counts; steps() read after it gives how many points the loop
    // below visits.
    FaultPoint::arm(0);
    run();
    const int points = FaultPoint::steps();
    FaultPoint::disarm();
    for (int n = 1; n <= points; ++n) {
        // Tags any failure inside this pass with its point number.
        SCOPED_TRACE(n);
        // prepare runs before each cut run so every run starts from the same state, and afterCut
        // runs after disarm so its own file operations are not cut.
        prepare();
        FaultPoint::arm(n, FaultPoint::Mode::Freeze);
        run();
        FaultPoint::disarm();
        afterCut();
    }
    return points;
}
