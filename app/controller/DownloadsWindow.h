#pragma once

#include <QMainWindow>

class QLabel;
class QTableView;

// The main window: the table of downloads with the status line under it.
class DownloadsWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit DownloadsWindow(QWidget* parent = nullptr);

    QTableView* table() const { return m_table; }
    QLabel* bottomText() const { return m_bottomText; }

private:
    QTableView* m_table;
    QLabel* m_bottomText;
};
