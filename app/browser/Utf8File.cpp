/*
 * Loads a file as UTF-8 text, with one helper turning each kind of failure into a message and an
 * absent result.
 */
#include "app/browser/Utf8File.h"

#include <QFile>
#include <QStringDecoder>

std::optional<QString> readUtf8File(const QString& path, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails midway; only the error state shows
    // that.
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return fail(QStringLiteral("it is not UTF-8 text"));
    return text;
}
