#pragma once

#include "DropboxDelegates.h"

#include <QString>

#include <functional>

class DropboxController;

// Where a job's reports go: the gateway that runs it. Reports are delivered from the event
// loop, after the events already queued, to the delegate listening then, if any.
class DropboxJobHost {
public:
    // The file or bundle now handled, to either delegate's progress; none after a Stop.
    virtual void announce(const QString& name, qint64 count) = 0;
    virtual void
    reportToImport(std::function<void(DropboxImportDelegate& delegate, DropboxController* gateway)>
                       report) = 0;
    virtual void
    reportToExport(std::function<void(DropboxExportDelegate& delegate, DropboxController* gateway)>
                       report) = 0;

protected:
    ~DropboxJobHost() = default;
};
