/*
 * Two helpers for declined work: refusedWhileBusy logs a busy refusal and returns true only when
 * the document is busy, and showRefusal opens a message box only for a refusal not yet logged.
 */
#include "window_services.h"

#include "base/refusal.h"
#include "document/image_document.h"

bool refusedWhileBusy(WindowServices& services, const fringel::ImageDocument& doc,
                      const char* action) {
    if (!doc.busy()) return false;
    services.writeLog(QString::fromStdString(fringel::busyRefusal(action)));
    return true;
}

void showRefusal(WindowServices& services, const fringel::Refusal& refusal) {
    if (!refusal.logged) services.coreHost().showMessage(refusal.message);
}
