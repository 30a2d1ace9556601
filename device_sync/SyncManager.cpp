#include "SyncManager.h"

SyncManager::SyncManager(SyncView* view, QObject* parent)
    : QObject(parent), run_(view), remote_(run_), backup_(run_, remote_), restore_(run_, remote_),
      sync_(run_, remote_, backup_)
{
    connect(&run_, &SyncRun::ended, this, &SyncManager::ended);
    connect(&run_, &SyncRun::progressChanged, this, &SyncManager::progressChanged);
    connect(&run_, &SyncRun::stopEnabled, this, &SyncManager::stopEnabled);
}

SyncManager::~SyncManager()
{
    // The worker may still be in a part's step: it ends before any part goes.
    run_.shutdown();
}

#include "moc_SyncManager.cpp"
