#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// The pictures of list rows, read on workers while their rows show a placeholder. A row asks
// for its picture each time it is drawn; the first ask queues a read, and `arrived` names the
// row once the picture is there. Only drawn rows ask, the latest asks are read first, a few at
// a time, and the oldest asks beyond a short queue are dropped (their rows ask again when
// drawn), so that a fast scroll through thousands of rows starts few reads.
class ThumbnailReads : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostReading = 2;
    static constexpr int kMostWaiting = 48;

    // The record whose picture is asked for, and where it was shown then.
    struct Cell {
        qint64 recordId = -1;
        int row = -1;
        int column = 0;
    };
    // Runs on a worker: the picture kept for a file; null when it holds none.
    using Read = std::function<QImage(const QString& path)>;
    // The picture of `path` asked for by `cell` is there; the row may show another record now.
    using Arrived = std::function<void(const QString& path, const Cell& cell)>;

    ThumbnailReads(Read read, Arrived arrived, int kept, QObject* parent = nullptr);

    // The picture once read (null for a file that holds none); nothing while it is read.
    std::optional<QImage> picture(const QString& path, const Cell& cell);
    // These records' pictures changed: they are read anew when next asked, and a read of them
    // under way is not taken.
    void forgetRecords(const QSet<qint64>& recordIds);
    void forgetAll();

    int reading() const { return running_; }
    int waiting() const { return int(waiting_.size()); }

private:
    struct Ask {
        QString path;
        Cell cell;
    };
    struct Kept {
        QImage image;
        qint64 recordId = -1;
    };
    void startReads();

    Read read_;
    Arrived arrived_;
    QCache<QString, Kept> kept_;
    QList<Ask> waiting_; // newest first
    // The reads under way by path: the token a result must bring, and who asked.
    QHash<QString, std::pair<quint64, Cell>> reading_;
    quint64 tokens_ = 0;
    int running_ = 0; // dropped reads still running count too
};
