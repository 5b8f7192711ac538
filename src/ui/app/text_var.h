#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>

namespace morvesk::ui {

// An observable text: bound widgets follow every write, and `changed` fires on every
// write, even when the value stays the same.
class TextVar : public QObject {
    Q_OBJECT
public:
    explicit TextVar(QString initial = {}, QObject* parent = nullptr);

    const QString& get() const { return value_; }
    void set(const QString& value);

    // The widget shows the value and follows it; an entry also writes back what is typed.
    void bind(QLabel* label);
    void bind(QLineEdit* entry);

signals:
    void changed(const QString& value);

private:
    QString value_;
};

}  // namespace morvesk::ui
