#pragma once

#include "app/controller/core/GatheredSheet.h"
#include "app/controller/core/SubmissionRepeats.h"
#include "app/download/DMFile.h"
#include "platform/NamedException.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class SettingsStore;
class SubmissionJournal;
struct Notification;

// The downloads and the rules a user depends on most: the list in display order and the number
// of items in each state, the queue and its limits, the intake of submissions (naming, the
// unique local path, the start decision), the reactions to the items' outcomes (notices, the
// files of failed downloads) and the saved list in the settings. It needs no window: the
// controller shows what it asks for (its signals) and adds the table, the toolbar and the
// prompts around it.
//
// Lives on the main thread, where the items post their notifications; every operation runs
// there and none waits for the disk.
class DownloadList : public QObject {
    Q_OBJECT

public:
    // What the sender of a submission is told: taken (once it is on disk) or refused, why (in
    // English, whatever the user's language: the sender is another program).
    using Answer = std::function<void(bool accepted, const QString& reason)>;

    // The outcome of one submission as far as it is known when submit() returns.
    struct Intake {
        // The new item, listed; none when the submission was refused at once.
        std::shared_ptr<DMFile> item;
        // Why the submission was refused at once, one reason a line, as the "Request rejected"
        // sheet shows it in the user's language (the answer gets it in English); empty when it
        // was taken.
        QString refusal;
        // A refusal the user is not shown in a sheet: the sender sent values far too large to
        // be a download (the sender is told, and the system log).
        bool quietRefusal = false;
        // The submission repeats one of this run (the same "submissionId"), which was taken or
        // is on its way to the disk: the sender gets that one's answer, nothing more is listed.
        bool repeated = false;
    };

    // The totals over the items that are downloading.
    struct Totals {
        double bytes = 0;
        double size = 0;
        double speed = 0;
    };

    explicit DownloadList(SettingsStore& user, QObject* parent = nullptr);
    ~DownloadList() override;

    // The key under which the saved list is stored: an array of the items' saved forms, in
    // list order.
    static QString savedListKey();
    // The key of the id of the newest journalled submission that the saved list holds.
    static QString journalFoldedKey();

    // Start-up, in the order the controller runs it: the state changes are observed before the
    // saved list is restored (restoring posts them), the items' outcomes at the end.
    void observeStateChanges();
    void restoreSavedList();
    void observeOutcomes();

    // Takes one submission ("url", "folder", "file", "cookie", "autoStart", and optionally
    // "referrer", "userAgent" and "submissionId"): refuses an incomplete or oversized one, one
    // whose address is not http or https, and one whose folder is relative (all but the
    // oversized told in a "Request rejected" sheet, which a burst of them shares), fills in the
    // default folder and the address's name for "None", cleans up the name (a "/" in it becomes
    // "-") and makes the path unique (unless overwriting is allowed and no listed item owns the
    // path), and lists the new item in state Added, with the record's user agent or else the
    // default one. Its saved form is forced to disk in the submission journal (whatever the
    // list's length, one small record); once it is there, the sender is answered, the item
    // starts when the settings allow, and the user is shown the downloads. Nothing is requested
    // from the server before that. A repeat of a submission id of this run gets the answer of
    // its first (see SubmissionRepeats) and lists nothing. answer may be empty (a broadcast has
    // no one to answer).
    Intake submit(const QMap<QString, QString>& record, Answer answer = {});

    // The steps of the once-a-second tick, which the controller runs in this order around its
    // window updates.
    Totals totals() const;
    // Brings the saved list up to date and hands it to the store's writer.
    void saveList();
    QString statusLine(double totalSpeed) const;
    // The rows of new submissions that the table shows, as shownRow (the row at which the
    // table shows an item, -1 while it does not) gives them: each is handed out once.
    QList<qsizetype> takeRowsToSelect(const std::function<qsizetype(const DMFile&)>& shownRow);
    // Nothing is queued, downloading, stopped or failed.
    bool isIdle() const;
    // Idle with no download paused, connecting (waiting to try again or for a login included)
    // or still being written, at least one file was downloaded, and the user asked to quit
    // then.
    bool quitsWhenIdle() const;
    // The automatic quit, asked for by a tick that finds quitsWhenIdle(): automaticQuitDue()
    // follows automaticQuitDelayMs later, unless work arrives meanwhile (a download listed,
    // started, queued again: any state but Downloaded), which withdraws it. Asking again while
    // one is pending changes nothing.
    static constexpr int automaticQuitDelayMs = 3000;
    void requestAutomaticQuit();
    bool automaticQuitRequested() const { return m_automaticQuit.isActive(); }
    // Orders the list by the property named column: 0 creation order, 1 ascending, 2
    // descending; nothing without a column.
    void orderList(const std::optional<QString>& column, qint32 type);
    // Starts Added items, in list order, while the limits leave a slot free: at most
    // "maxDownloads" items Opening or Downloading at once (0: no limit), only one with
    // "queueFiles".
    void startQueued();
    // Takes downloaded items off the list when the user asked for it; their files stay.
    void removeDownloaded();

    // The list as it is now, written before this returns; for the moment the application ends.
    void saveListNow();
    // Hands the settings to the store's writer; the user hears of a failure once per run of
    // failures.
    void saveListInBackground();

    // Takes an item off the list (its file stays).
    void remove(const std::shared_ptr<DMFile>& item);
    // The item's local file or address was changed outside a transfer (a rename): its saved
    // form is brought up to date at the next save.
    void noteChanged(DMFile& item);
    // Starts an item, with the retries the settings allow it; a start the item refuses (an
    // address it does not download) is logged and answered false.
    bool startItem(DMFile& item);
    // Whether a local path is the local file of a listed item.
    bool isListedPath(const QString& path) const { return m_pathCount.value(path) > 0; }

    const QList<std::shared_ptr<DMFile>>& items() const { return m_items; }
    bool isListed(const DMFile& item) const { return m_listed.contains(&item); }
    std::shared_ptr<DMFile> itemOf(const QObject* sender) const;
    // The number of listed items in each state, kept by their state changes.
    qint64 count(DMFileState state) const { return m_counters.at(state); }
    // The items that hold a slot: connecting or downloading (a transfer waiting to retry
    // included).
    qint64 activeCount() const { return count(DMFileStateOpening) + count(DMFileStateDownloading); }

signals:
    // An item's state is about to change to newState (the item still reports the old one).
    void stateChanging(const QObject* item, DMFileState newState);
    // An item finished or failed.
    void itemEnded();
    // A desktop notice: title, optional subtitle, optional text.
    void noticeRequested(const QString& title, const std::optional<QString>& subtitle,
                         const std::optional<QString>& text);
    // The bell that replaces the notice of a completed download.
    void bellRequested();
    // A critical sheet on the downloads window; outside text in it is plain text.
    void sheetRequested(const QString& title, const QString& text);
    // The downloads window comes forward.
    void downloadsRequested();
    // The automatic quit asked for is due (see requestAutomaticQuit()).
    void automaticQuitDue();

private:
    void observe(const QString& name, void (DownloadList::*handler)(const Notification&));
    void notificationDMFileChangeState(const Notification& notification);
    void notificationDMFileBegin(const Notification& notification);
    void notificationDMFileFinish(const Notification& notification);
    void notificationDMFileAbort(const Notification& notification);

    // An entry of the saved list that cannot be restored stays in the list as it was; one with
    // an address and a local file is also shown, as a failed download that says why.
    void keepUnrestorable(const QVariant& entry, const NamedException& failure);
    // stored: the entry comes from the stored list, in its order (not from the journal).
    // A saved entry made into an item, or the reason it could not be; whether the entry is
    // exactly the item's saved form.
    struct RestoredEntry {
        std::shared_ptr<DMFile> item;
        bool matchesForm = false;
        std::optional<NamedException> failure;
    };
    void restoreEntry(const QVariant& entry, const RestoredEntry& restored, bool stored);
    void countBytesOnDisk();
    // Made by the restore of the saved list, which knows what the saved list holds of it.
    SubmissionJournal& journal();
    // Tells the user, once, of the submissions that a damaged journal lost.
    void reportJournalDamage(const SubmissionJournal& journal);
    // formSaved: the item's tag is already its entry in the stored list, at this place.
    void append(const std::shared_ptr<DMFile>& item, bool formSaved = false);
    // What the list kept about an item it no longer holds.
    void forget(DMFile* item);
    // Brings the saved forms of the items that may have changed up to date; true when the saved
    // list must be written again.
    bool refreshSavedForms();
    // Gives the store the saved forms when the list changed (or the store has none yet).
    void storeSavedList(bool listChanged);

    SettingsStore& m_user;
    QList<std::shared_ptr<DMFile>> m_items;
    void gatherFailureForSheet(const QString& sentence, const QString& message);
    // A refused submission, for the user: its address and why, in a line.
    void gatherRefusalForSheet(const QString& address, const QString& reasons);

    // Fills the slot an item gave up, once the change that freed it has been handled.
    void startQueuedSoon();
    // The submission's record reached the disk (or could not).
    void submissionDurable(const std::shared_ptr<DMFile>& item, bool startsNow, bool durable,
                           const QString& error, const Answer& answer);
    void releasePath(const QString& path);

    std::array<qint64, 8> m_counters{};
    bool m_startQueuedPending = false;
    QList<quint64> m_observers;
    // What the next save looks at: the items whose saved form may have changed (besides those
    // holding a slot, whose transfer may change their size at any time), and whether the order
    // of the list changed.
    QSet<DMFile*> m_unsaved;
    QSet<DMFile*> m_active;
    // New submissions whose rows the table is to select once it shows them.
    QList<DMFile*> m_toSelect;
    bool m_orderChanged = false;
    // The items' saved forms in list order, as the next save stores them, and where each item's
    // stands; rebuilt when the order changes, patched in place when a form does.
    QVariantList m_savedForms;
    QHash<const DMFile*, qsizetype> m_formIndex;
    // The stored list differs from m_savedForms (and the kept entries).
    bool m_listChanged = false;
    // The listed items, for telling their notifications from those of items that are no longer
    // listed (an open prompt may still hold one), with the local file each had when last seen;
    // how many listed items have each local file, for the uniqueness of new ones.
    QHash<const DMFile*, QString> m_listed;
    QHash<QString, qsizetype> m_pathCount;
    // Saved entries that could not be restored: those shown as failed downloads, whose tag is
    // the entry as it was, and the others, written back after the items.
    QSet<const DMFile*> m_keptItems;
    QVariantList m_keptEntries;
    // Submissions listed whose record is not yet on disk: they do not start before it is.
    QSet<const DMFile*> m_awaitingDisk;
    // Declared before the journal, which may still answer submissions while it goes.
    SubmissionRepeats m_repeats;
    std::unique_ptr<SubmissionJournal> m_journal;
    // The id the last stored list holds as folded through, for its save to discard.
    std::optional<quint64> m_foldToDiscard;
    bool m_saveFailureShown = false;
    // With notices off, failures are told in a sheet that a burst of them shares; so are the
    // refusals of submissions, whatever the notices.
    GatheredSheet m_failureSheet;
    GatheredSheet m_refusalSheet;
    bool m_closing = false;
    QTimer m_automaticQuit;
};
