#pragma once

#include "platform/NamedException.h"

// A caller's error when a download item is created or started, named "DownloadFile…".
class DownloadFileException : public NamedException {
public:
    using NamedException::NamedException;
};
