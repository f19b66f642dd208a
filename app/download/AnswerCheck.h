#pragma once

#include "app/download/DownloadError.h"
#include "platform/http/HttpConnection.h"

#include <QString>

#include <chrono>
#include <optional>

// Decides, from the head of an answer alone and before any byte of its body is written, what
// a download item does with it. An answer is used only where its body fits the bytes already
// on disk: a part must begin at their end and belong to the same file (same total, same
// validator), lengths must agree with each other and with the size known from earlier answers.
// Pure functions, safe on any thread.

// Where the transfer stands when the answer arrives.
struct TransferPosition {
    quint64 bytesOnDisk = 0;
    std::optional<quint64> knownSize; // the file's total, when an earlier answer told it
    bool rangeSent = false;           // the request asked for the bytes from bytesOnDisk on
    std::optional<QString> validator; // of the version the bytes on disk belong to
};

struct AnswerVerdict {
    enum class Kind {
        Accept,         // write the body
        CompleteOnDisk, // nothing is missing: the bytes on disk are the whole file
        WholeFileAgain, // the file changed on the server since the bytes on disk: ask for all
        RetryLater,     // the server cannot answer now: error, retryAfter
        Refuse,         // the answer does not fit the file: error
    };
    Kind kind = Kind::Refuse;
    // Accept: the body is the file from its first byte (the bytes on disk go once the first
    // byte of it arrives), or it continues the bytes on disk.
    bool restart = false;
    // Accept: the file's length once the body is complete, when the answer says.
    std::optional<quint64> promisedEnd;
    // Accept and CompleteOnDisk: the total to take on (2^64 - 1 for none announced); absent
    // when the known size stays. With restart, it belongs to the body's first byte.
    std::optional<quint64> size;
    // Accept: the version of the file the body belongs to.
    std::optional<QString> validator;
    // Accept and WholeFileAgain: the answer's validator says that the file on the server is
    // another version than the bytes on disk, which can then serve no resume.
    bool changed = false;
    // RetryLater and Refuse, always with details.
    DownloadError error;
    std::optional<std::chrono::milliseconds> retryAfter;
};

AnswerVerdict checkAnswer(const HttpResponse& response, const TransferPosition& position);

// What tells one version of the file from another: the answer's strong entity tag, else its
// Last-Modified date; absent when it has neither (a weak tag cannot guard a resume).
std::optional<QString> validatorOf(const HttpResponse& response);

// The total of a file whose answer announced no length.
inline constexpr quint64 unknownSize = ~quint64(0);
