#pragma once

#include <QString>
#include <QStringList>

// Selecting a tile by typing the start of its name. The first key of a burst starts a new
// search text and the burst's one-second timer; keys until the timer fires extend the text,
// however long the user types. The timer is the owner's; it calls timeout().
class TypeAhead {
public:
    struct Step {
        QString searchText; // the text to search for now
        bool startTimer = false;
    };

    Step keyTyped(const QString& characters);
    void timeout() { idle_ = true; }
    bool isIdle() const { return idle_; }
    const QString& searchText() const { return text_; }

    static constexpr int kBurstMilliseconds = 1000;

    // The first name, in the given order, that begins with `text` ignoring case (extension
    // included); -1 when none does.
    static int firstMatch(const QStringList& names, const QString& text);

private:
    QString text_;
    bool idle_ = true;
};
