#pragma once

#include <QMap>
#include <QString>

#include <optional>

// The largest values a submission record may hold, counted in bytes of UTF-8. A record with a
// larger value is refused before anything is stored or requested, whoever sent it and by
// whichever path (the Submit method or the broadcast notification): one such record must not
// cost the application seconds or fill the settings file.
namespace HandOffProtocol {

// The reason to refuse the record when one of its limited members is too large, in plain
// English for the sender and the user; absent when every value fits. Members without a limit
// (autoStart, and anything unknown, which the application ignores) are not looked at.
std::optional<QString> refusalForOversizedValue(const QMap<QString, QString>& record);

// The most bytes that the limited members of one accepted record hold together: what anything
// kept of a submission (its journal record) is sized by.
qsizetype largestSubmissionBytes();

} // namespace HandOffProtocol
