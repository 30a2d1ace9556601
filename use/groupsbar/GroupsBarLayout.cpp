/*
 * Computes the bar's button positions from their widths alone. The state is the run's last index
 * last_ and the selected index selected_. Each position is summed again from start_ + kGap, so no
 * x is cached. setWidths clears the selection, then setSelected and resize move last_ so that the
 * running position stays within limit().
 */
#include "GroupsBarLayout.h"

#include <algorithm>

double GroupsBarLayout::buttonWidth(double titleWidth, bool smart)
{
    // A title 10 wide gives max(12, 32) + 30 = 62; a smart title 50 wide gives 52 + 38 = 90.
    return std::max(titleWidth + 2, 32.0) + (smart ? 38 : 30);
}

void GroupsBarLayout::setWidths(const QList<double>& widths, double barWidth)
{
    widths_ = widths;
    barWidth_ = barWidth;
    selected_ = -1;
    last_ = -1;
    extendRun();
}

double GroupsBarLayout::runningPosition() const
{
    // With start_ 40, widths 62 and 90, and last_ 1, the buttons stand at 45 and 112, and the
    // running position is 207.
    double position = start_ + kGap;
    for (int k = 0; k <= last_; ++k)
        position += step(k);
    if (selectedBeyondRun())
        position += step(selected_);
    return position;
}

double GroupsBarLayout::x(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    double position = start_ + kGap;
    for (int k = 0; k <= last_; ++k) {
        if (k == index)
            return position;
        position += step(k);
    }
    // A selected button beyond the run stands right after the run's end.
    return index == selected_ ? position : -1;
}

void GroupsBarLayout::extendRun()
{
    double position = runningPosition();
    for (int next = last_ + 1; next < count(); ++next) {
        // A selected button beyond the run is already counted in runningPosition, so it joins the
        // run without adding its width again.
        if (next == selected_) { // already counted where it stands
            last_ = next;
            continue;
        }
        if (position + step(next) > limit())
            break;
        position += step(next);
        last_ = next;
    }
}

void GroupsBarLayout::setSelected(int index)
{
    if (index == selected_ || index < -1 || index >= count())
        return;
    // The old selected button leaves its place beyond the run; the run grows back.
    const bool wasBeyond = selectedBeyondRun();
    // The selection is cleared first so that runningPosition leaves the old selected button out
    // while the run grows back.
    selected_ = -1;
    if (wasBeyond)
        extendRun();
    selected_ = index;
    // Buttons come off the run's end until the selected one fits, or the run is empty.
    while (selectedBeyondRun() && last_ >= 0 && runningPosition() > limit())
        --last_;
}

void GroupsBarLayout::resize(double barWidth)
{
    barWidth_ = barWidth;
    if (widths_.isEmpty())
        return;
    if (runningPosition() > limit()) {
        while (last_ >= 0 && runningPosition() > limit()) {
            // The selected button at the run's end stays, beyond the shorter run.
            if (last_ == selected_ && last_ > 0) {
                --last_;
                continue;
            }
            // The selected button is button 0, so the run cannot shrink any further.
            if (last_ == selected_)
                break;
            --last_;
        }
        return;
    }
    // The bar grew or stayed the same, so buttons come back while they fit.
    extendRun();
}

bool GroupsBarLayout::overflowShown() const
{
    return !overflowIndexes().isEmpty();
}

QList<int> GroupsBarLayout::overflowIndexes() const
{
    QList<int> indexes;
    for (int k = last_ + 1; k < count(); ++k)
        if (k != selected_)
            indexes.append(k);
    return indexes;
}
