// The read-only tables of the result panels: one caption per column (with its unit on screen),
// whole rows selected, no row numbers.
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
    // The files' captions carry no units; on screen the lengths in pixels say theirs.
    QStringList headers;
    for (const std::string& c : captions)
        headers << QString::fromStdString(c) +
                       (c == "x" || c == "y" || c == "r" || c == "R" ? " [px]" : "");
    list->setHorizontalHeaderLabels(headers);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->verticalHeader()->setVisible(false);
    list->horizontalHeader()->setSectionResizeMode(columns);
    return list;
}
