/*
 * Opens the update message in a panel with two buttons. showUpdateDialog() hands Panel::open() one
 * callback for the content and one for the buttons, collects what they made in local variables,
 * and then links the dialog to its panel. The dialog's accessors all go through that link.
 */
#include "frame/title_bar/update_dialog.h"

#include "frame/title_bar/update_service.h"
#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/update_version.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

namespace {
constexpr int kDialogWidth = 400;
}  // namespace

UpdateDialog::UpdateDialog(const QString& version, const UpdateService& updates) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    message_ = plainLabel(
        updates.text(QStringLiteral("Version {v} is ready (you have {cur}). Download and install it over "
                                "this one; your records stay as they are."),
                 {{QStringLiteral("v"), version}, {QStringLiteral("cur"), appVersion()}}),
        this);
    message_->setObjectName(QStringLiteral("updateDialogMessage"));
    // Wrapped, the message can fit the dialog's width instead of asking for one long line.
    message_->setWordWrap(true);
    column->addWidget(message_);
}

// The link is set only after the panel has opened; without a panel the accessors give null or
// false, and dismiss() does nothing.
QWidget* UpdateDialog::box() const { return panel_ ? panel_->box() : nullptr; }

QLabel* UpdateDialog::titleLabel() const {
    // Found by object name, so the panel's title label must keep the name "panelTitle".
    return panel_ ? panel_->findChild<QLabel*>(QStringLiteral("panelTitle")) : nullptr;
}

bool UpdateDialog::isOpen() const { return panel_ && panel_->isOpen(); }

void UpdateDialog::dismiss() {
    if (panel_) panel_->dismiss();
}

UpdateDialog* showUpdateDialog(QWidget* place, const QString& version, UpdateService& updates) {
    if (!place) return nullptr;
    UpdateDialog* dialog = nullptr;
    // dialog is captured by reference to a local, so this callback may run only while
    // showUpdateDialog() does; version is copied.
    const PanelContent content = [&dialog, &updates, version](QWidget*) -> QWidget* {
        dialog = new UpdateDialog(version, updates);
        return dialog;
    };
    QPushButton* later = nullptr;
    QPushButton* download = nullptr;
    const PanelActions actions = [&later, &download, &updates](QWidget* panelPlace) -> QList<QWidget*> {
        later = makeButton(ButtonVariant::Text, updates.text(QStringLiteral("Later")));
        later->setObjectName(QStringLiteral("updateLater"));
        QObject::connect(later, &QPushButton::clicked, panelPlace, [panelPlace] { dismissPanel(panelPlace); });
        download = makeButton(ButtonVariant::Filled, updates.text(QStringLiteral("Download update")));
        download->setObjectName(QStringLiteral("updateDownload"));
        // The QPointer turns null if the service is destroyed while the panel is open; a click
        // then only closes the panel.
        QObject::connect(download, &QPushButton::clicked, panelPlace, [panelPlace, service = QPointer<UpdateService>(&updates)] {
            dismissPanel(panelPlace);
            if (service) service->openExternal(service->installerUrl());
        });
        return {later, download};
    };
    Panel* panel = Panel::open(place, Panel::Mode::Dialog, updates.text(QStringLiteral("Update available")), content,
                               actions, kDialogWidth, false);
    // Null means that no panel opened or that the content callback did not run, so callers must
    // check the result.
    if (!panel || !dialog) return nullptr;
    dialog->panel_ = panel;
    dialog->later_ = later;
    dialog->download_ = download;
    // Passes the panel's end on as the dialog's own finished(), so callers need not know the
    // panel.
    QObject::connect(panel, &Panel::finished, dialog, &UpdateDialog::finished);
    return dialog;
}

}  // namespace calvera
