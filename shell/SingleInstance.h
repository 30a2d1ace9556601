#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user: a second launch hands its files to the first one and ends.
// The socket lives in the user's runtime folder.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString socketPath();
    // Sends the files (absolute paths; none asks the running program to show itself) to a
    // running program; false when none answers.
    static bool forwardToRunningInstance(const QStringList& paths);
    // Starts answering later launches; false when the socket cannot be made.
    bool listen();

signals:
    // Files handed over by a later launch; an empty list when it brought none.
    void filesReceived(const QStringList& paths);

private:
    void receive(QLocalSocket* socket);

    QLocalServer* server_;
};
