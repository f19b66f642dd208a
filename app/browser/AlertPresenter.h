#pragma once

#include <QString>

// Shows the browser installer's critical alerts: one "OK" button, no parent window, plain text,
// and nobody waits for the answer.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    virtual void presentCriticalAlert(const QString& messageText,
                                      const QString& informativeText) = 0;
};
