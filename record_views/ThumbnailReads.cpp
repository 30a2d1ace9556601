/*
 * Each path passes through three stages: waiting_, newest first and capped at kMostWaiting;
 * reading_, at most kMostReading reads started by startReads, each tagged with a token; and the
 * QCache kept_. picture answers from kept_, updates the asker of a read already under way, or
 * queues the ask at the front. A finished read is kept only while reading_ still holds its token,
 * so forgetRecords and forgetAll make later results of their reads be dropped.
 */
#include "ThumbnailReads.h"

#include "Background.h"

ThumbnailReads::ThumbnailReads(Read read, Arrived arrived, int kept, QObject* parent)
    : QObject(parent), read_(std::move(read)), arrived_(std::move(arrived)), kept_(kept)
{
}

std::optional<QImage> ThumbnailReads::picture(const QString& path, const Cell& cell)
{
    // A kept result is returned even when it is a null image, so a file without a picture is not
    // read again.
    if (const Kept* kept = kept_.object(path))
        return kept->image;
    // A path already being read is not queued a second time.
    if (const auto under = reading_.find(path); under != reading_.end()) {
        under->second = cell; // the row it is shown in now
        return std::nullopt;
    }
    // An earlier ask for the same path is dropped, so each path waits at most once, at the front.
    waiting_.removeIf([&path](const Ask& ask) { return ask.path == path; });
    waiting_.prepend({path, cell});
    // The 49th waiting ask, the oldest, is dropped; its row asks again when it is drawn.
    if (waiting_.size() > kMostWaiting)
        waiting_.removeLast();
    startReads();
    return std::nullopt;
}

void ThumbnailReads::startReads()
{
    while (running_ < kMostReading && !waiting_.isEmpty()) {
        const Ask ask = waiting_.takeFirst();
        // Each read gets a new token, so a path forgotten and asked again fails the token check
        // when the older read returns.
        const quint64 token = ++tokens_;
        reading_.insert(ask.path, {token, ask.cell});
        ++running_;
        Background::run(
            this, [read = read_, path = ask.path] { return read(path); },
            [this, path = ask.path, token](const QImage& image) {
                // The count drops for every finished read, taken or not, which frees its slot for
                // the next waiting ask.
                --running_;
                const auto under = reading_.find(path);
                if (under != reading_.end() && under->first == token) {
                    const Cell cell = under->second;
                    reading_.erase(under);
                    // QCache owns the new Kept and may evict older entries to stay within the cost
                    // limit given as kept.
                    kept_.insert(path, new Kept{image, cell.recordId});
                    arrived_(path, cell);
                }
                // The freed slot starts the newest waiting ask, if any.
                startReads();
            });
    }
}

void ThumbnailReads::forgetRecords(const QSet<qint64>& recordIds)
{
    if (recordIds.isEmpty())
        return;
    const QList<QString> keys = kept_.keys();
    for (const QString& path : keys)
        if (recordIds.contains(kept_.object(path)->recordId))
            kept_.remove(path);
    for (auto under = reading_.begin(); under != reading_.end();) {
        if (recordIds.contains(under->second.recordId))
            under = reading_.erase(under);
        else
            ++under;
    }
    waiting_.removeIf(
        [&recordIds](const Ask& ask) { return recordIds.contains(ask.cell.recordId); });
}

void ThumbnailReads::forgetAll()
{
    kept_.clear();
    reading_.clear();
    waiting_.clear();
}

#include "moc_ThumbnailReads.cpp"
