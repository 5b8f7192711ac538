/*
 * Keeps one text and announces each write through a single signal, which updates the bound labels
 * and entries; edits in an entry return through the same setter.
 */
#include "ui/app/text_var.h"

#include <utility>

namespace morvesk::ui {

TextVar::TextVar(QString initial, QObject* parent) : QObject(parent), value_(std::move(initial)) {}

void TextVar::set(const QString& value)
{
    value_ = value;
    emit changed(value_);
}

void TextVar::bind(QLabel* label)
{
    label->setText(value_);
    connect(this, &TextVar::changed, label, &QLabel::setText);
}

void TextVar::bind(QLineEdit* entry)
{
    entry->setText(value_);
    // Only real differences cross in either direction, so a write is one `changed`.
    connect(this, &TextVar::changed, entry, [entry](const QString& value) {
        if (entry->text() != value) {
            entry->setText(value);
        }
    });
    connect(entry, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The setText above emits textChanged in turn; value_ already holds that text by then, so
        // the echo stops here.
        if (text != value_) {
            set(text);
        }
    });
}

}  // namespace morvesk::ui
