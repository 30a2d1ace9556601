#pragma once

#include <QList>

// Where the groups bar puts its buttons, without widgets. The buttons 0 … lastItemIndex (the
// run) stand left to right after the caption; the selected button, when it lies beyond the run,
// stands right after it; the overflow button follows when buttons are left out. Every button
// takes its width plus a gap of 5, and a button fits while the running position after it stays
// within the bar's width less the 143 points kept for the overflow, plus and minus buttons.
class GroupsBarLayout {
public:
    static constexpr double kGap = 5;
    static constexpr double kReserve = 143;

    // The width of a button for a title of that width in the bar's font.
    static double buttonWidth(double titleWidth, bool smart);

    // `start`: where the caption ends (0 without one).
    void setStart(double start) { start_ = start; }
    double start() const { return start_; }

    // The buttons' widths in bar order, and the full layout: as many buttons as fit, no
    // selection.
    void setWidths(const QList<double>& widths, double barWidth);
    const QList<double>& widths() const { return widths_; }
    int count() const { return int(widths_.size()); }

    // The selection steps: the old selected button leaves the place beyond the run, buttons
    // come back while they fit, and a new selected button beyond the run takes buttons off the
    // run's end until it fits (it stays shown even when it alone does not fit).
    void setSelected(int index);
    int selected() const { return selected_; }

    // The bar's width changed: buttons leave the run's end or come back in order; the selected
    // button is never taken off.
    void resize(double barWidth);
    double barWidth() const { return barWidth_; }

    // -1 when not even the first button fits.
    int lastItemIndex() const { return last_; }
    // The x of a shown button; negative for a button that is off the bar.
    double x(int index) const;
    bool isShown(int index) const { return x(index) >= 0; }
    // The running position: where the next thing would go.
    double runningPosition() const;
    // Shown while some button is off the bar (not counting the selected one).
    bool overflowShown() const;
    double overflowX() const { return runningPosition(); }
    // The indexes the overflow menu offers: after the run, the selected one left out.
    QList<int> overflowIndexes() const;

private:
    double limit() const { return barWidth_ - kReserve; }
    double step(int index) const { return widths_.at(index) + kGap; }
    bool selectedBeyondRun() const { return selected_ > last_ && selected_ < count(); }
    // Adds the buttons after the run while they fit; the selected one joins when reached.
    void extendRun();

    QList<double> widths_;
    double start_ = 0;
    double barWidth_ = 0;
    int last_ = -1;
    int selected_ = -1;
};
