#include "ui/app/accessible_progress.h"

#include <cmath>
#include <cstring>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMetaClassInfo>
#include <QWidget>

namespace morvesk::ui {

namespace {

bool declares_progress_bar(const QObject* object)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfClassInfo("accessible_role");
    return index >= 0 && std::strcmp(meta->classInfo(index).value(), "progress_bar") == 0;
}

int percent_of(const QObject* bar)
{
    return static_cast<int>(std::floor(bar->property("ratio").toDouble() * 100.0));
}

class AccessibleProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleProgress(QWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QStringLiteral("%1%").arg(percent_of(object()));
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return percent_of(object()); }
    void setCurrentValue(const QVariant&) override {}  // shown, never set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

QAccessibleInterface* progress_factory(const QString& /*class_name*/, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && declares_progress_bar(widget))
        return new AccessibleProgress(widget);
    return nullptr;
}

}  // namespace

void install_progress_accessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(progress_factory);
        return true;
    }();
    (void)installed;
}

void announce_progress(QWidget* bar)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(bar, percent_of(bar));
    QAccessible::updateAccessibility(&event);
}

}  // namespace morvesk::ui
