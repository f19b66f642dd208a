/*
 * Builds the preferences window and keeps its controls in step with a settings store. The
 * constructor creates the pages, and the helpers for numbers and switches tie each control to its
 * setting and record the pair. bind() supplies the store; from then on, showing the window copies
 * the stored values into the controls, and a user's change is written and saved at once. Since
 * values flow both ways, each control either uses a signal that stays silent when code sets it or
 * has its signals blocked while it is filled.
 */
#include "app/controller/PreferencesWindow.h"

#include "app/controller/TabResize.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Where a page's controls stand inside the page: half of the margin the tab view adds.
constexpr int bodyOffset = TabResize::pageMargin / 2;

QFormLayout* formOf(QWidget* body)
{
    auto* form = new QFormLayout(body);
    // The page's offset already supplies the space around the controls; margins here would add to
    // it.
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}
} // namespace

PreferencesWindow::PreferencesWindow(QWidget* parent)
    : QWidget(parent)
    , m_tabs(new TabResize)
{
    setWindowTitle(tr("Preferences"));
    setObjectName(QStringLiteral("preferencesWindow"));

    auto* toolbar = new QToolBar;
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    // An action group is exclusive by default, so checking one page's action unchecks the others.
    auto* group = new QActionGroup(this);
    const std::pair<const char*, QString> pages[] = {
        {"preferences-system", tr("General")},
        {"folder-download", tr("Downloads")},
        {"preferences-desktop-notification", tr("Notifications")}};
    for (const auto& [icon, title] : pages) {
        QAction* action = toolbar->addAction(QIcon::fromTheme(QString::fromLatin1(icon)), title);
        action->setCheckable(true);
        // The size is read before this action is appended, so the three actions get Ctrl+1, Ctrl+2
        // and Ctrl+3.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + m_pageActions.size())));
        group->addAction(action);
        m_pageActions.append(action);
    }

    m_tabs->setObjectName(QStringLiteral("preferencesTabs"));
    m_tabs->tabBar()->hide();
    m_tabs->setDocumentMode(true);
    // Pages must be added in the order of the toolbar's actions, because the tab index is used to
    // pick the action to check.
    addPage(tr("General"), generalPage());
    addPage(tr("Downloads"), downloadsPage());
    addPage(tr("Notifications"), notificationsPage());
    // Qt reports -1 when no tab is current, hence the lower bound. The connection is made after
    // the pages are added, so it misses the first page becoming current; the line after it checks
    // that action by hand.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && index < m_pageActions.size())
            m_pageActions.at(index)->setChecked(true);
    });
    m_pageActions.at(General)->setChecked(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_tabs, 1);
}

QWidget* PreferencesWindow::addPage(const QString& title, QWidget* body)
{
    // The page has no layout of its own: its one child keeps its natural size, so that the
    // page's controls tell the tab view how large the window should be.
    auto* page = new QWidget;
    body->setParent(page);
    body->move(bodyOffset, bodyOffset);
    // With no layout on the page, nothing else would give the body its size.
    body->adjustSize();
    m_tabs->addTab(page, title);
    return page;
}

QWidget* PreferencesWindow::generalPage()
{
    auto* body = new QWidget;
    auto* form = formOf(body);
    m_folder = new QLineEdit;
    m_folder->setObjectName(settings().defaultTargetFolder.key());
    // Shows the stored folder without accepting typed text, so a half-typed path cannot end up as
    // the setting.
    m_folder->setReadOnly(true);
    m_chooseFolder = new QPushButton(tr("Choose…"));
    m_chooseFolder->setObjectName(QStringLiteral("chooseFolder"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_chooseFolder);
    form->addRow(tr("Download folder:"), folderRow);

    m_userAgent = new QComboBox;
    m_userAgent->setObjectName(settings().defaultUserAgent.key());
    m_userAgent->setEditable(true);
    // Pressing Enter in an editable combo box would otherwise add the typed text to its list.
    m_userAgent->setInsertPolicy(QComboBox::NoInsert);
    m_userAgent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Together with the size policy, this bases the box's width on 48 characters rather than on
    // its longest entry, so a long user agent does not stretch the window.
    m_userAgent->setMinimumContentsLength(48);
    form->addRow(tr("User agent:"), m_userAgent);
    // Both signals come from the user only; filling the list at start-up writes nothing.
    connect(m_userAgent, &QComboBox::textActivated, this,
            [this](const QString& text) { write(settings().defaultUserAgent, text); });
    // Typing saves at each keystroke. textEdited, unlike textChanged, is not emitted for
    // setEditText(), which is why showStoredValues() can fill this field without blocking signals.
    connect(m_userAgent->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { write(settings().defaultUserAgent, text); });

    form->addRow(
        addSwitch(settings().exitApplicationIfNoFile, tr("Quit when all downloads are done")));
    return body;
}

QWidget* PreferencesWindow::downloadsPage()
{
    auto* body = new QWidget;
    auto* form = formOf(body);
    const SettingsTable& table = settings();
    form->addRow(tr("Simultaneous downloads:"), addNumber(table.maxDownloads, 999, tr("No limit")));
    form->addRow(tr("Retries after a network failure:"),
                 addNumber(table.maxRetries, 99, tr("None")));

    // The pairs hold references to the table's settings, and the controls built from them keep
    // using those settings, so the table must outlive the window.
    const std::pair<const Setting<bool>&, QString> switches[] = {
        {table.queueFiles, tr("Download one file at a time")},
        {table.autoStart, tr("Start new downloads at once")},
        {table.autoOverwriteFile, tr("Overwrite a file that has the same name")},
        {table.autoDeleteFailed,
         tr("Delete the file of a failed download when none of it can be used:\n"
            "nothing was written, or the server says the file changed")},
        {table.removeDownloadedFiles, tr("Remove finished downloads from the list")},
        {table.autoSelectFile, tr("Select new downloads in the list")}};
    for (const auto& [setting, label] : switches)
        form->addRow(addSwitch(setting, label));
    return body;
}

QWidget* PreferencesWindow::notificationsPage()
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(tr("Show a desktop notice when:"));
    heading->setTextFormat(Qt::PlainText);
    layout->addWidget(heading);
    const SettingsTable& table = settings();
    const std::pair<const Setting<bool>&, QString> switches[] = {
        {table.notificationStart, tr("A download begins")},
        {table.notificationDone, tr("A download is complete (otherwise a sound plays)")},
        {table.notificationStop, tr("You stop a download")},
        {table.notificationError,
         tr("A download fails (otherwise the downloads window shows an alert)")}};
    for (const auto& [setting, label] : switches)
        layout->addWidget(addSwitch(setting, label));
    return body;
}

QSpinBox* PreferencesWindow::addNumber(const Setting<qint64>& setting, int maximum,
                                       const QString& zeroText)
{
    auto* box = new QSpinBox;
    box->setObjectName(setting.key());
    box->setRange(0, maximum);
    // A spin box shows this text in place of its minimum, here 0, so a stored 0 reads as "No
    // limit" or "None".
    box->setSpecialValueText(zeroText);
    // The cast to qint64 is needed: write() deduces its type from both arguments, and an int
    // beside a Setting of qint64 would not compile. valueChanged also fires when code sets the
    // value, so showStoredValues() has to block it.
    connect(box, &QSpinBox::valueChanged, this,
            [this, &setting](int value) { write(setting, qint64(value)); });
    m_numbers.append({box, &setting});
    return box;
}

QCheckBox* PreferencesWindow::addSwitch(const Setting<bool>& setting, const QString& label)
{
    auto* box = new QCheckBox(label);
    box->setObjectName(setting.key());
    // clicked comes from the user's action and not from setChecked(), so filling the box from the
    // store does not write the value back.
    connect(box, &QCheckBox::clicked, this, [this, &setting](bool on) { write(setting, on); });
    m_switches.append({box, &setting});
    return box;
}

// Keeps a pointer to the store, which must therefore outlive its use here. A hidden window is not
// filled now, since showEvent() does that.
void PreferencesWindow::bind(SettingsStore& store)
{
    m_store = &store;
    if (isVisible())
        showStoredValues();
}

void PreferencesWindow::showEvent(QShowEvent* event)
{
    // Reads the store anew at each showing, so values changed elsewhere while the window was
    // hidden appear.
    showStoredValues();
    QWidget::showEvent(event);
}

void PreferencesWindow::showStoredValues()
{
    if (!m_store)
        return;
    const SettingsTable& table = settings();
    m_folder->setText(table.defaultTargetFolder.read(*m_store));
    m_userAgent->setEditText(table.defaultUserAgent.read(*m_store));
    // Setting the text leaves the cursor at its end; moving it back shows the beginning of a long
    // user agent.
    m_userAgent->lineEdit()->setCursorPosition(0);
    for (const auto& [box, setting] : std::as_const(m_numbers)) {
        const QSignalBlocker blocker(box);
        // Clamping before the cast to int matters, as a huge stored number could otherwise wrap
        // into the valid range. A stored 5000 with a maximum of 999 shows as 999, and because
        // signals are blocked the store keeps 5000 until the user changes the box.
        box->setValue(
            int(std::clamp<qint64>(setting->read(*m_store), box->minimum(), box->maximum())));
    }
    for (const auto& [box, setting] : std::as_const(m_switches))
        box->setChecked(setting->read(*m_store));
}

template <typename T> void PreferencesWindow::write(const Setting<T>& setting, const T& value)
{
    // Before bind() there is nowhere to write, so the change stays in the control and is replaced
    // when stored values are next shown.
    if (!m_store)
        return;
    setting.write(*m_store, value);
    saveSettings(*m_store);
}
