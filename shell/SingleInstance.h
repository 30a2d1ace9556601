#pragma once

#include <QObject>
#include <QStringList>

class LocalConnection;
class LocalListener;

// One running program per user: a second launch hands its files to the first one and ends.
// The socket lives in a folder only this account can reach: the runtime folder, or else a folder
// of its own in the temporary folder, whose owner and permissions are checked. Files are handed
// only between launches of the same account.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path; empty, with the reason in `problem`, when no folder is safe for it.
    static QString socketPath(QString* problem = nullptr);
    // Sends the files (absolute paths; none asks the running program to show itself) to a
    // running program; false when none answers. `problem` says why a socket found was not
    // used (it belongs to another account); this launch then runs on its own.
    static bool forwardToRunningInstance(const QStringList& paths, QString* problem = nullptr);
    // Starts answering later launches; false when the socket cannot be made (`problem` then
    // says why, when the cause is another account).
    bool listen(QString* problem = nullptr);

signals:
    // Files handed over by a later launch; an empty list when it brought none.
    void filesReceived(const QStringList& paths);

private:
    void receive(LocalConnection* socket);

    LocalListener* server_;
};
