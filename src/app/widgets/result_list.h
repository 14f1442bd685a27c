// The read-only tables of the result panels: one caption per column, whole rows selected, no
// row numbers.
#pragma once

#include <QHeaderView>
#include <QTableWidget>
#include <string>
#include <vector>

inline QTableWidget* resultList(QWidget* parent, const char* name,
                                const std::vector<std::string>& captions,
                                QHeaderView::ResizeMode columns) {
    auto* list = new QTableWidget(0, static_cast<int>(captions.size()), parent);
    list->setObjectName(name);
    QStringList headers;
    for (const std::string& c : captions)
        headers << QString::fromStdString(c);
    list->setHorizontalHeaderLabels(headers);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->setVisible(false);
    list->horizontalHeader()->setSectionResizeMode(columns);
    return list;
}
