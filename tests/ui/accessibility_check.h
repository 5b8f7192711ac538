#pragma once

// What a screen reader is told about the window, read through Qt's accessibility interface.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace morvesk::ui::test_support {

struct Spoken {
    QWidget* widget;
    QString name;
    QAccessible::Role role;
};

inline void check_spoken(const Spoken& expected)
{
    QVERIFY(expected.widget);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(expected.widget);
    QVERIFY2(face, qPrintable(expected.name));
    QCOMPARE(face->text(QAccessible::Name), expected.name);
    QCOMPARE(face->role(), expected.role);
}

// The caption above the entry is what labels it.
inline void check_labelled_by(QLineEdit* entry, const QString& caption_text)
{
    QLabel* caption = nullptr;
    for (QLabel* label : entry->window()->findChildren<QLabel*>()) {
        if (label->text() == caption_text)
            caption = label;
    }
    QVERIFY2(caption, qPrintable(caption_text));
    QCOMPARE(caption->buddy(), entry);
    QAccessibleInterface* entry_face = QAccessible::queryAccessibleInterface(entry);
    bool labelled = false;
    for (const auto& [other, relation] :
         QAccessible::queryAccessibleInterface(caption)->relations(QAccessible::Labelled)) {
        labelled = labelled || other == entry_face;
    }
    QVERIFY2(labelled, qPrintable(caption_text));
}

// A painted bar is a progress bar with its percentage as value.
inline void check_progress_value(QWidget* bar, int percent)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = face->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), percent);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(face->text(QAccessible::Value), QStringLiteral("%1%").arg(percent));
}

}  // namespace morvesk::ui::test_support
