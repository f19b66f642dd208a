#pragma once

#include <QList>
#include <QMainWindow>
#include <QUrl>

class QAction;
class QMimeData;
class QLabel;
class QTableView;

// The main window: the table of downloads with the status line under it.
class DownloadsWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DownloadsWindow(QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    QLabel* bottomText() const { return m_bottomText; }
    QAction* startAction() const { return m_start; }
    QAction* pauseAction() const { return m_pause; }
    QAction* stopAction() const { return m_stop; }
    QAction* editAction() const { return m_edit; }
    QAction* removeAction() const { return m_remove; }
    QAction* newDownloadAction() const { return m_newDownload; }

    // The web addresses (http and https) that dragged or copied data holds: its links, or the
    // lines of its text that are addresses.
    static QList<QUrl> addressesIn(const QMimeData* data);

signals:
    // The user pasted addresses into the window or dropped them on it.
    void addressesGiven(const QList<QUrl>& addresses);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QTableView* m_table;
    QLabel* m_bottomText;
    QAction* m_start;
    QAction* m_pause;
    QAction* m_stop;
    QAction* m_edit;
    QAction* m_remove;
    QAction* m_newDownload;
};
