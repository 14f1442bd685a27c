// Small builders the panels share: a widget with its object name, a text box and the number in
// it, a horizontal scroll bar with its range, a caption, and the compact margins of the narrow
// right panel.
#pragma once

#include "base/number_text.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>

template <typename W> W* named(W* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

inline QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text,
                           bool readOnly = false) {
    auto* e = named(new QLineEdit(text, parent), name);
    e->setReadOnly(readOnly);
    return e;
}

// A box's integer when its text passes the numeric check, else 0; a passing text that is no
// integer (a comma) raises the conversion error.
inline int checkedIntOrZero(const QLineEdit* box) {
    return fringel::checkedInt(box->text().toStdString()).value_or(0);
}

inline QScrollBar* hScrollBar(QWidget* parent, const char* name, int min, int max, int pos) {
    auto* s = named(new QScrollBar(Qt::Horizontal, parent), name);
    s->setRange(min, max);
    s->setValue(pos);
    return s;
}

inline QLabel* label(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

inline void compact(QLayout* layout) {
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
}
