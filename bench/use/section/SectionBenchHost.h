/*
 * Gives the Use section a bare host for benchmarks: a 1000×700 window whose vertical layout holds
 * only a search field. The sorting, views and customize buttons are reported as null, and every
 * access-code request is granted. Callers add the section's view to the window's layout, below the
 * search field.
 */
#pragma once

// A window standing in for the database window around a Use section in the benchmarks.
#include "SectionHost.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class SectionBenchHost : public SectionHost {
public:
    SectionBenchHost()
    {
        window.resize(1000, 700);
        new QVBoxLayout(&window);
        search = new QLineEdit(&window);
        window.layout()->addWidget(search);
    }
    QWidget* hostWindow() const override { return const_cast<QWidget*>(&window); }
    QLineEdit* searchField() const override { return search; }
    QToolButton* sortingButton() const override { return nullptr; }
    QToolButton* viewsButton() const override { return nullptr; }
    QToolButton* customizeButton() const override { return nullptr; }
    bool askAccessCodeWithInfoText(const QString&) override { return true; }

    QWidget window;
    QLineEdit* search = nullptr;
};
