// What the panels and the other windows need from the main window, without knowing it: the
// host hooks the core uses, a way to run a command so that any error escaping it is shown,
// the log line, and the document the commands work on.
#pragma once

#include "base/host.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace fringel {
class ImageDocument;
struct OrderTable;
struct Refusal;
} // namespace fringel
class DocumentWindow; // namespace fringel

// The main window fills these hooks. They are hooks rather than virtual functions, so the
// panels and windows that call them name nothing of the main window's.
class WindowServices {
public:
    // The host hooks the core uses.
    std::function<fringel::Host&()> coreHost;
    // Runs one command; an error that escapes it is shown and the program goes on.
    std::function<void(const std::function<void()>& command)> runGuarded;
    // The log line: status bar text and a new last line of the log, shown at once.
    std::function<void(const QString& text)> writeLog;
    // The active document's window (its document, display and remembered settings), or null
    // when no document window is active.
    std::function<DocumentWindow*()> activeDocumentWindow;
    // The orders "Measure All Orders" found on the active document, or null.
    std::function<std::shared_ptr<const fringel::OrderTable>()> activeOrders;
    // Whether `window` may close now: true when its document holds nothing unsaved, else the
    // user's answer to "Save / Discard / Cancel" (Save saves first and may still be cancelled).
    std::function<bool(DocumentWindow& window)> mayCloseWindow;
};

// Runs `handler` of `receiver` through the services' runGuarded whenever `sender` emits
// `signal`, so an error in any handler is shown instead of escaping into the event loop.
template <typename Receiver, typename Sender, typename Signal>
void runOnSignal(WindowServices& services, Sender* sender, Signal signal, Receiver* receiver,
                 void (Receiver::*handler)()) {
    QObject::connect(sender, signal, receiver, [&services, receiver, handler] {
        services.runGuarded([receiver, handler] { (receiver->*handler)(); });
    });
}

// True, having logged why, when `doc` is busy with other work and `action` (for example
// "save it") must wait.
bool refusedWhileBusy(WindowServices& services, const fringel::ImageDocument& doc,
                      const char* action);

// Shows why a command declined its work: in a message box, unless the command's log already
// says it.
void showRefusal(WindowServices& services, const fringel::Refusal& refusal);
