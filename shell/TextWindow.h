#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

// A window that shows one of the licence texts, with a Close button. Each command opens a new
// one; it goes away when closed.
class TextWindow : public QDialog {
    Q_OBJECT
public:
    // True: "Acknowledgments"; false: "License Agreement".
    static TextWindow* showLicenseWindow(bool acknowledgments);

    TextWindow(const QString& title, const QString& resourcePath, QWidget* parent = nullptr);

    QTextBrowser* textView() const { return text_; }
    QPushButton* closeButton() const { return close_; }

private:
    QTextBrowser* text_ = nullptr;
    QPushButton* close_ = nullptr;
};
