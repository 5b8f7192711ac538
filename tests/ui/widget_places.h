#pragma once

#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QWidget>

namespace morvesk::ui::test {

// Where every visible widget of the window sits, but `except`: two of them differ when
// something moved.
inline QList<QPair<QString, QRect>> widget_places(QWidget& window, const QWidget* except)
{
    QList<QPair<QString, QRect>> places;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget == except || !widget->isVisible()) continue;
        places.append({QString::fromLatin1(widget->metaObject()->className()) + ' ' + widget->objectName(),
                       QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size())});
    }
    return places;
}

}  // namespace morvesk::ui::test
