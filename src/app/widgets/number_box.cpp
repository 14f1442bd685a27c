/*
 * Reports the typed text instead of the held number only after an edit from outside. showing_
 * marks setValue's own setText, so the textChanged handler then leaves typed_ unset.
 */
#include "number_box.h"

#include "form_helpers.h"

#include <QLineEdit>

NumberBox::NumberBox(QLineEdit* edit, int value) : edit_(edit), value_(value) {
    // The first text is set before the connect, so it never counts as typed.
    edit_->setText(QString::number(value));
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] {
        if (!showing_) typed_ = true;
    });
}

int NumberBox::value() const {
    return typed_ ? checkedIntOrZero(edit_) : value_;
}

void NumberBox::setValue(int value) {
    value_ = value;
    typed_ = false;
    showing_ = true;
    edit_->setText(QString::number(value));
    showing_ = false;
}
