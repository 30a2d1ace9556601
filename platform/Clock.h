#pragma once

#include <QDateTime>

#include <functional>

// Current time and random numbers, replaceable by tests.
class Clock {
public:
    // Seconds since 1970, with fractions.
    static double now();
    static QDateTime currentDateTime();
    // nullptr restores the real clock.
    static void setOverride(std::function<double()> source);
};

class RandomSource {
public:
    // Uniform in [0, bound).
    static quint64 bounded(quint64 bound);
    static void setOverride(std::function<quint64(quint64)> source);
};
