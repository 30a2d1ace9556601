#pragma once

class QWidget;

// Makes the widget one pixel wider at once and gives it its former size back from the event
// loop, so that its content is laid out and drawn again.
void forceRefresh(QWidget* view);
