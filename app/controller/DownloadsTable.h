#pragma once

#include <QTableView>

// The table of downloads. While it holds no row it tells a newcomer how downloads get in.
class DownloadsTable : public QTableView {
    Q_OBJECT

public:
    explicit DownloadsTable(QWidget* parent = nullptr);

    // The hint an empty table shows.
    static QString emptyHint();

protected:
    void paintEvent(QPaintEvent* event) override;
};
