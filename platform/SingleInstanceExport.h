#pragma once

#include <QObject>

// The object that the running instance exports on its well-known name; its one scriptable
// slot is the D-Bus method ShowDownloads.
class SingleInstanceExport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    Q_SCRIPTABLE void ShowDownloads() { emit showDownloadsRequested(); }

signals:
    void showDownloadsRequested();
};
