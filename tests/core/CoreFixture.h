#pragma once

#include "app/controller/core/DownloadList.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The list's rules on their own: a DownloadList on fresh settings in a temporary folder, with
// what it asks of the windows recorded.
struct CoreFixture {
    struct Notice {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> text;
    };
    struct Sheet {
        QString title;
        QString text;
    };

    explicit CoreFixture(const QVariantMap& storedSettings = {});

    // The start-up steps of the list: observing, restoring the saved list.
    void start();
    // The saved list as it is on disk once the writes under way are done.
    QVariantList savedOnDisk() const;
    // A submission as the tool hands it over; its answer is added to answers when it comes.
    DownloadList::Intake submit(const QString& url, const QString& folder, const QString& file,
                                const QString& autoStart = QStringLiteral("NO"));
    // Waits until every submission was answered; false when one was not within seconds.
    bool allAnswered() const;

    // A second list on the same folder, as the next start after a crash would see it.
    struct Restarted {
        explicit Restarted(const CoreFixture& running);
        SettingsStore store;
        DownloadList list;
    };

    QTemporaryDir dir;
    // What the list asked for; declared before the list, which may still answer while it goes.
    QList<Notice> notices;
    QList<Sheet> sheets;
    int bells = 0;
    int downloadsRequests = 0;
    int submitted = 0;
    // The answers to the submissions: accepted, or the reason of a refusal.
    QList<std::pair<bool, QString>> answers;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<DownloadList> list;
};

// A saved form of an item with no size yet.
QVariantMap savedItem(const QString& url, const QString& localFile, quint32 state);
