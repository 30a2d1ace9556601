#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The disk under one folder as a power cut may leave it, in the manner of SQLite's crash tests.
// While recording, every file operation the program tells the fault points of (FaultPoint::note)
// under `root` is logged; restore(n) then rebuilds the folder as it would stand after a power cut
// that came once the first n of them had been made: the bytes of a file written since its last
// flush are lost, or cut short, and a name made, renamed or removed in a folder not flushed since
// is as it was before, or (as a journaling file system commits names in their order, before
// the bytes of new files) every name change reached the disk while the unflushed bytes did not.
// A file written where one stands is written in place: the disk keeps its last flushed bytes.
// What stood when recording began counts as on the disk.
class PowerCutDisk {
public:
    enum class Unflushed { Lost, Cut };
    enum class Names { AsFlushed, AllWritten };

    explicit PowerCutDisk(QString root);
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    // Takes the folder as it stands and logs from now on.
    void record();
    void stopRecording();

    int steps() const;
    QString step(int index) const; // for failure messages

    // Replaces everything under the root with the state after the first `steps` operations.
    bool restore(int steps, Unflushed unflushed, Names names = Names::AsFlushed) const;

    // The model's own parts.
    struct Node;
    struct Operation;
    struct State;

private:
    std::unique_ptr<State> stateAfter(int steps) const;

    QString root_;
    std::shared_ptr<Node> start_;
    std::shared_ptr<QList<Operation>> log_;
};
