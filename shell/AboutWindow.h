#pragma once

#include <QDialog>
#include <QTimer>

class QTextBrowser;

// The About window with credits that scroll by themselves. One at a time: choosing About again
// brings it forward; once closed, the next About makes a fresh one.
class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kScrollIntervalMs = 50;
    static constexpr int kScrollLimit = 2000;

    // The window being shown, created when there is none.
    static AboutWindow* showAbout();
    static AboutWindow* current();

    // The credits text: the first "<version>" and "<build>" markers replaced by the program's
    // version and build number.
    static QString creditsHtml(const QString& source, const QString& version, const QString& build);

    QTextBrowser* creditsTextView() const { return credits_; }
    bool isScrolling() const { return scrollTimer_.isActive(); }
    // One scroll step: a point down, back to the top at the end or after kScrollLimit points.
    void timerFired();

private:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    QTextBrowser* credits_ = nullptr;
    QTimer scrollTimer_;
};
