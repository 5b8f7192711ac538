#pragma once

class QBoxLayout;
class QVBoxLayout;
class QWidget;

namespace morvesk::ui {

// Adds widget to column with padx on both sides, top above it and bottom below it,
// the way the layout's distances are given.
void pack(QBoxLayout* column, QWidget* widget, int padx = 0, int top = 0, int bottom = 0,
          int stretch = 0);

// A column layout on widget with the given inner padding and no spacing of its own.
QVBoxLayout* column_of(QWidget* widget, int left = 0, int top = 0, int right = 0, int bottom = 0);

}  // namespace morvesk::ui
