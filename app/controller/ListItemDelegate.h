#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;

// Draws a downloads-table cell in the colour its model gives, selected or not, and edits the
// file name in place in a line editor.
class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Editing {
        // Asked before an editor opens; false refuses the edit.
        std::function<bool()> mayEdit;
        // Once the editor is shown.
        std::function<void(QLineEdit*)> shown;
        // When it closes; cancelled when the user dismissed it with Escape.
        std::function<void(QLineEdit*, bool cancelled)> ended;
    };

    ListItemDelegate(Editing editing, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    Editing m_editing;
};
