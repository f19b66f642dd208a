#include "app/controller/ListItemDelegate.h"

#include "app/controller/ListColours.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

ListItemDelegate::ListItemDelegate(Editing editing, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_editing(std::move(editing))
{
    // Connected before any view connects, so the edit is handled while its editor still exists.
    connect(this, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                auto* line = qobject_cast<QLineEdit*>(editor);
                if (line && m_editing.ended)
                    m_editing.ended(line, hint == QAbstractItemDelegate::RevertModelCache);
            });
}

void ListItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.canConvert<QColor>()) {
        // A selected row keeps its state colour too, in its lighter variant. The colours are
        // made for light backgrounds; on dark ones they are lightened until they read well.
        QColor text = colour.value<QColor>();
        const QPalette& palette = option->palette;
        if (isDarkBackground(palette.color(QPalette::Base))) {
            const bool selected = option->state & QStyle::State_Selected;
            text =
                readableOn(text, selected ? QList<QColor>{palette.color(QPalette::Highlight)}
                                          : QList<QColor>{palette.color(QPalette::Base),
                                                          palette.color(QPalette::AlternateBase)});
        }
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::HighlightedText, text);
    }
}

QWidget* ListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    if (!m_editing.mayEdit || !m_editing.mayEdit())
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("fileNameEditor"));
    editor->setFrame(false);
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.canConvert<QColor>()) {
        QPalette palette = editor->palette();
        palette.setColor(QPalette::Text, colour.value<QColor>());
        editor->setPalette(palette);
    }
    // The view selects the whole text after this returns; the name is chosen once it shows.
    QTimer::singleShot(0, editor, [this, editor] {
        if (m_editing.shown)
            m_editing.shown(editor);
    });
    return editor;
}

void ListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Filled once: a refresh of the row must not undo what the user typed.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line && line->text().isEmpty())
        line->setText(index.data(Qt::EditRole).toString());
}

bool ListItemDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Tab ends the edit like Enter instead of moving the editor to another row.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (auto* editor = qobject_cast<QWidget*>(object);
            editor && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
