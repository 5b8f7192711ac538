/*
 * Gives each packed widget its own padding by wrapping it in a small layout, since a box layout
 * has just one set of margins for all its items.
 */
#include "ui/modern_ui/pack.h"

#include <QBoxLayout>
#include <QWidget>

namespace morvesk::ui {

void pack(QBoxLayout* column, QWidget* widget, int padx, int top, int bottom, int stretch)
{
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(padx, top, padx, bottom);
    cell->setSpacing(0);
    cell->addWidget(widget);
    column->addLayout(cell, stretch);
}

// widget must not have a layout yet: Qt keeps the first one.
QVBoxLayout* column_of(QWidget* widget, int left, int top, int right, int bottom)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(left, top, right, bottom);
    column->setSpacing(0);
    return column;
}

}  // namespace morvesk::ui
