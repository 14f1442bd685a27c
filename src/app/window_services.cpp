#include "window_services.h"

#include "document/image_document.h"

bool refusedWhileBusy(WindowServices& services, const fringel::ImageDocument& doc,
                      const char* action) {
    if (!doc.busy()) return false;
    services.logLine(QString::fromStdString(fringel::busyRefusal(action)));
    return true;
}
