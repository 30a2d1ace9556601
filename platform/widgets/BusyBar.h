#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

// A progress bar for work whose steps are not counted (range 0 to 0), which the style animates:
// drawn a few times a second rather than at the animation's own rate, so that drawing it takes
// little from the work it stands for. A counted bar is drawn as any other.
class BusyBar : public QProgressBar {
public:
    explicit BusyBar(QWidget* parent = nullptr);

    // Between two drawings of the animation.
    static constexpr int kFrameMilliseconds = 250;

protected:
    bool event(QEvent* event) override;

private:
    QElapsedTimer lastFrame_;
};
