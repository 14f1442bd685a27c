/*
 * Builds a fixed-size modal dialog with two number boxes and OK/Cancel buttons. ask fills the
 * boxes, remembers the energy it offered and blocks in exec. OK, routed through the window
 * services, writes both numbers into the active document's settings and logs them. It also decides
 * whether the measured energy with its sigma stays the zero order; Cancel just rejects.
 */
#include "max_values_dialog.h"

#include "base/number_text.h"
#include "document/image_document.h"
#include "document_window.h"
#include "widgets/form_helpers.h"
#include "window_services.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

// Both boxes start at "0". OK is the default button, so pressing Enter confirms.
MaxValuesDialog::MaxValuesDialog(WindowServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("MVF");
    setWindowTitle("Maximum Values");
    auto* grid = new QGridLayout(this);
    auto* energyCaption = named(new QLabel("Maximum Energy Value", this), "Label1");
    auto* diodeCaption = named(new QLabel("Maximum Diode Reading Value", this), "Label2");
    energyBox_ = lineEdit(this, "E_EnV", "0");
    diodeBox_ = lineEdit(this, "E_DV", "0");
    okButton_ = named(new QPushButton("O&K", this), "BtnOK");
    okButton_->setDefault(true);
    auto* cancelButton = named(new QPushButton("&Cancel", this), "BtnCancel");
    grid->addWidget(energyCaption, 0, 0);
    grid->addWidget(energyBox_, 0, 1);
    grid->addWidget(diodeCaption, 1, 0);
    grid->addWidget(diodeBox_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // A fixed dialog border: the dialog keeps the size of its contents.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    runOnSignal(services_, okButton_, &QPushButton::clicked, this, &MaxValuesDialog::onOk);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// offeredEnergy_ is kept so onOk can tell an untouched energy from a typed one.
void MaxValuesDialog::ask(const QString& energy, const QString& diodeReading) {
    offeredEnergy_ = energy;
    energyBox_->setText(energy);
    diodeBox_->setText(diodeReading);
    okButton_->setFocus();
    exec();
}

// With no active document window, OK returns and leaves the dialog open.
void MaxValuesDialog::onOk() {
    DocumentWindow* window = services_.activeDocumentWindow();
    if (!window) return;
    fringel::DocumentSettings& settings = window->settings();
    settings.maxEnergy = static_cast<float>(fringel::parseFloat(energyBox_->text().toStdString()));
    // The comparison is on the text, not the number. If "12.5" is offered and left as is, the
    // measured energy with its sigma stays the zero order. Retyping it as "12.50" counts as typed
    // and clears the zero order. An empty energyWithSigma also clears it.
    if (energyBox_->text() == offeredEnergy_ && settings.energyWithSigma)
        settings.zeroOrder = settings.energyWithSigma;
    else
        settings.zeroOrder.reset();
    settings.maxDiodeReading =
        static_cast<float>(fringel::parseFloat(diodeBox_->text().toStdString()));
    services_.writeLog("MaxV = " +
                       QString::fromStdString(fringel::formatGeneral(settings.maxEnergy)));
    services_.writeLog("MaxDiodeV = " +
                       QString::fromStdString(fringel::formatGeneral(settings.maxDiodeReading)));
    accept();
}
