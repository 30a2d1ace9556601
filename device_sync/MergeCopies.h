#pragma once

#include "DBManager.h"

// The two copies a merge reads: this computer's and the other side's.
enum class MergeSide { Here, Other };

// Both copies, read, with their sync dates (seconds, -1 when never synced).
struct MergeCopies {
    const DBManager& here;
    const DBManager& other;
    double hereSync = -1;
    double otherSync = -1;

    const DBManager& copy(MergeSide side) const { return side == MergeSide::Here ? here : other; }
};

// A record going into the merged copy, as the copy of its side holds it.
struct MergedRecord {
    const RecordDict* record = nullptr;
    MergeSide side = MergeSide::Here;
};
