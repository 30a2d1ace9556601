/*
 * Models one folder as a tree of nodes, each keeping two views: what the program sees and what has
 * reached the disk. record() reads the folder as it stands into start_, with both views equal, and
 * installs a FaultPoint recorder that appends each operation under the root to the shared log.
 * stopRecording() removes that recorder, and the destructor calls it because the recorder holds
 * `this`. stateAfter() copies the start and applies the first n operations to the program's view,
 * moving bytes and names into the disk's view only at flushes. restore() then writes the disk's
 * view back over the real folder.
 */
#include "PowerCutDisk.h"

#include "FaultPoint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <map>

// A node can sit in both maps at once. A file renamed without a flush is then one node under its
// new name in entries and its old name in flushedEntries, carrying the same flushed bytes under
// either.
struct PowerCutDisk::Node {
    bool folder = false;
    QByteArray bytes;                                        // as the program sees them
    QByteArray flushedBytes;                                 // as they are on the disk
    std::map<QString, std::shared_ptr<Node>> entries;        // as the program sees them
    std::map<QString, std::shared_ptr<Node>> flushedEntries; // as they are on the disk
};

struct PowerCutDisk::Operation {
    FaultPoint::Event event;
    QString path; // relative to the root
    QString other;
    QByteArray bytes; // of a file written, read as it was told
};

struct PowerCutDisk::State {
    std::shared_ptr<Node> root;
    std::map<const Node*, std::shared_ptr<Node>> copies;
};

namespace {

using NodePtr = std::shared_ptr<PowerCutDisk::Node>;

QStringList partsOf(const QString& relative)
{
    return relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

// The root is cleaned so that the prefix test in record() lines up with paths the recorder also
// cleans.
PowerCutDisk::PowerCutDisk(QString root)
    : root_(QDir::cleanPath(std::move(root))), log_(std::make_shared<QList<Operation>>())
{
}

PowerCutDisk::~PowerCutDisk()
{
    stopRecording();
}

void PowerCutDisk::record()
{
    // What stands now is on the disk.
    const std::function<NodePtr(const QString&)> take = [&](const QString& path) {
        auto node = std::make_shared<Node>();
        const QFileInfo info(path);
        if (info.isDir()) {
            node->folder = true;
            for (const QFileInfo& entry : QDir(path).entryInfoList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                if (!entry.isSymLink() && (entry.isDir() || entry.isFile()))
                    node->entries[entry.fileName()] = take(entry.filePath());
            node->flushedEntries = node->entries;
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                node->bytes = file.readAll();
            node->flushedBytes = node->bytes;
        }
        return node;
    };
    start_ = take(root_);
    log_->clear();
    auto log = log_;
    // inside() gives a path relative to the root, or an empty string for a path outside it; the
    // root itself also gives an empty string, hence the second test below.
    const QString prefix = root_ + QLatin1Char('/');
    const auto inside = [prefix](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        return clean.startsWith(prefix) ? clean.mid(prefix.size()) : QString();
    };
    FaultPoint::setRecorder(
        [log, inside, this](FaultPoint::Event event, const QString& path, const QString& other) {
            Operation op{event, inside(path), inside(other), {}};
            // An operation on a path outside the root is dropped; a target outside it is kept as
            // an empty `other`.
            if (op.path.isEmpty() && QDir::cleanPath(path) != root_)
                return;
            // The bytes are read back when the write is noted, so each Written step carries the
            // file's whole content at that moment.
            if (event == FaultPoint::Event::Written) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    op.bytes = file.readAll();
            }
            log->append(op);
        });
}

void PowerCutDisk::stopRecording()
{
    FaultPoint::setRecorder({});
}

int PowerCutDisk::steps() const
{
    return int(log_->size());
}

QString PowerCutDisk::step(int index) const
{
    // The array is indexed by the event's numeric value, so it must follow the order of
    // FaultPoint::Event.
    static const char* names[] = {"written", "flushed file", "flushed folder", "flushed all",
                                  "renamed", "removed",      "made folder",    "exchanged"};
    const Operation& op = log_->at(index);
    return QStringLiteral("%1 %2%3").arg(QLatin1String(names[int(op.event)]), op.path,
                                         op.other.isEmpty() ? QString()
                                                            : QStringLiteral(" -> ") + op.other);
}

std::unique_ptr<PowerCutDisk::State> PowerCutDisk::stateAfter(int steps) const
{
    auto state = std::make_unique<State>();
    // A deep copy of the start, sharing nothing with it.
    const std::function<NodePtr(const NodePtr&)> copy = [&](const NodePtr& node) {
        // The copies map turns a node reached twice, as through entries and flushedEntries, into
        // one shared node in the copy too, so a later change to its bytes shows under both names.
        if (auto found = state->copies.find(node.get()); found != state->copies.end())
            return found->second;
        auto made = std::make_shared<Node>(*node);
        state->copies[node.get()] = made;
        for (auto& [name, child] : made->entries)
            child = copy(child);
        for (auto& [name, child] : made->flushedEntries)
            child = copy(child);
        return made;
    };
    state->root = copy(start_);
    // The folder holding `path`, made as a folder already on the disk when the program made it
    // without saying so (a parent made with its children at once).
    const auto parentOf = [&](const QString& path, QString& name) -> NodePtr {
        QStringList parts = partsOf(path);
        name = parts.isEmpty() ? QString() : parts.takeLast();
        NodePtr folder = state->root;
        for (const QString& part : std::as_const(parts)) {
            NodePtr& next = folder->entries[part];
            if (!next) {
                next = std::make_shared<Node>();
                next->folder = true;
                folder->flushedEntries[part] = next;
            }
            folder = next;
        }
        return folder;
    };
    const auto find = [&](const QString& path) -> NodePtr {
        NodePtr node = state->root;
        for (const QString& part : partsOf(path)) {
            if (!node)
                return {};
            const auto it = node->entries.find(part);
            node = it == node->entries.end() ? NodePtr() : it->second;
        }
        return node;
    };
    const std::function<void(const NodePtr&)> flushAll = [&](const NodePtr& node) {
        node->flushedBytes = node->bytes;
        node->flushedEntries = node->entries;
        for (const auto& [name, child] : node->entries)
            flushAll(child);
    };
    // A count past the end of the log replays the whole log.
    for (int i = 0; i < steps && i < log_->size(); ++i) {
        const Operation& op = log_->at(i);
        QString name;
        switch (op.event) {
        case FaultPoint::Event::Written: {
            // A file already there is written in place (a database committing): until the next
            // flush the disk holds what it held.
            NodePtr& file = parentOf(op.path, name)->entries[name];
            // A new file, or one written over a folder, starts with no flushed bytes and no name
            // in the parent's flushedEntries, so a cut before any flush leaves it absent.
            if (!file || file->folder)
                file = std::make_shared<Node>();
            file->bytes = op.bytes;
            break;
        }
        case FaultPoint::Event::MadeFolder: {
            auto folder = std::make_shared<Node>();
            folder->folder = true;
            // The new folder's name reaches the disk only when its parent folder is flushed.
            parentOf(op.path, name)->entries[name] = folder;
            break;
        }
        case FaultPoint::Event::FlushedFile:
            // Flushes look paths up in the program's view, so a renamed file is found under its
            // new name; an unknown path is ignored.
            if (NodePtr node = find(op.path))
                node->flushedBytes = node->bytes;
            break;
        case FaultPoint::Event::FlushedFolder:
            if (NodePtr node = find(op.path); node && node->folder)
                node->flushedEntries = node->entries;
            break;
        case FaultPoint::Event::FlushedAll:
            flushAll(state->root);
            break;
        case FaultPoint::Event::Renamed: {
            NodePtr from = parentOf(op.path, name);
            const auto it = from->entries.find(name);
            if (it == from->entries.end() || op.other.isEmpty())
                break;
            // The moved node keeps its flushed bytes, and its old name stays in the old parent's
            // flushedEntries until that folder is flushed, so a cut before then rebuilds the file
            // under its old name.
            NodePtr moved = it->second;
            from->entries.erase(it);
            parentOf(op.other, name)->entries[name] = moved;
            break;
        }
        case FaultPoint::Event::Removed:
            // Only the program's view loses the name; the disk keeps it until the folder is
            // flushed.
            parentOf(op.path, name)->entries.erase(name);
            break;
        case FaultPoint::Event::Exchanged: {
            QString otherName;
            NodePtr first = parentOf(op.path, name);
            NodePtr second = parentOf(op.other, otherName);
            const auto a = first->entries.find(name);
            const auto b = second->entries.find(otherName);
            // Both names must exist; if either is missing, nothing changes.
            if (a != first->entries.end() && b != second->entries.end())
                std::swap(a->second, b->second);
            break;
        }
        }
    }
    return state;
}

bool PowerCutDisk::restore(int steps, Unflushed unflushed, Names names) const
{
    const std::unique_ptr<State> state = stateAfter(steps);
    // With AllWritten, every folder gets its names as the program sees them, while each file still
    // gets only its flushed bytes.
    if (names == Names::AllWritten) {
        const std::function<void(const NodePtr&)> keepNames = [&](const NodePtr& node) {
            node->flushedEntries = node->entries;
            for (const auto& [name, child] : node->entries)
                keepNames(child);
        };
        keepNames(state->root);
    }
    // The whole root is wiped and rebuilt, so anything standing there outside the model is gone.
    if (!QDir(root_).removeRecursively() || !QDir().mkpath(root_))
        return false;
    bool ok = true;
    const std::function<void(const NodePtr&, const QString&)> write = [&](const NodePtr& folder,
                                                                          const QString& path) {
        // Only names in the disk's view are written, so a file made but never named on the disk is
        // absent.
        for (const auto& [name, child] : folder->flushedEntries) {
            const QString at = path + QLatin1Char('/') + name;
            if (child->folder) {
                ok = QDir().mkdir(at) && ok;
                write(child, at);
                continue;
            }
            QByteArray bytes = child->flushedBytes;
            // Cut: part of what was written since the last flush made it to the disk.
            if (unflushed == Unflushed::Cut && bytes != child->bytes)
                bytes = child->bytes.left(child->bytes.size() / 2);
            QFile file(at);
            // ok stays false after any failed folder or file, but the remaining entries are still
            // written.
            ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && ok;
        }
    };
    write(state->root, root_);
    return ok;
}
