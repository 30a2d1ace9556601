#pragma once

#include <QString>

// The bundles a database window has open. Such a bundle has one writer, the window's
// DatabaseDocument: the writers that work without a document (ClosedBundle) refuse it. A path is
// held while a hold on it lives; paths are compared made absolute and clean. Any thread.
class OpenBundles {
public:
    static bool isHeld(const QString& bundlePath);
    // A held bundle is at `path`, holds it, or lies inside it: a copy writing there would write
    // under a window's document.
    static bool touches(const QString& path);

    // One path at a time, or none.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(const QString& bundlePath);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Holds `bundlePath` instead; an empty path holds nothing.
        void reset(const QString& bundlePath = {});

    private:
        QString key_;
    };
};
