// A fresh, shown main window per test, with messages recorded instead of shown in boxes,
// and a check at the end that no top-level window was left behind. Controls are found by
// their object names.
#pragma once

#include "document_window.h"
#include "main_window.h"
#include "max_values_dialog.h"
#include "navigation_row.h"
#include "widgets/radio_group.h"
#include "widgets/selection_track_bar.h"
#include "widgets/spin_edit.h"
#include "widgets/up_down.h"
#include "zoomable_view.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

// Lets GoogleTest print Qt strings readably in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

class MainWindowTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<MainWindow>();
        window->messageSink = [this](const QString& m) { messages.append(m); };
        // Unsaved work is discarded on close unless a test answers otherwise.
        window->askSaveChanges = [this](const QString& title) {
            askedToSave.append(title);
            return saveAnswer;
        };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        window.reset();
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << "window left open: " << w->objectName().toStdString();
    }

    QStringList logLines() const { return find<QPlainTextEdit>("RE")->toPlainText().split('\n'); }

    // Closes a document window and lets its deferred deletion run.
    void closeDocument(DocumentWindow* child) {
        child->close();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename T = QWidget> T* find(const char* name) const {
        return window->findChild<T*>(name);
    }

    std::unique_ptr<MainWindow> window;
    QStringList messages;
    QStringList askedToSave; // the titles of the documents the close asked about
    QMessageBox::StandardButton saveAnswer = QMessageBox::Discard;
};
