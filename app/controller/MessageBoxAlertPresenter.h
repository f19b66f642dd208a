#pragma once

#include "app/browser/AlertPresenter.h"

// Presents each alert as its own application-modal message box that deletes itself once the
// user has closed it.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void presentCriticalAlert(const QString& messageText, const QString& informativeText) override;
};
