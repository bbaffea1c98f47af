// The user's words for what the system answered: one table for every message,
// result cell and tooltip, so that no English system text reaches the user.
#pragma once

#include <QString>

// Answers of our own that no errno names.
enum : int {
    ErrNotRegularFile = 100000,  // a FIFO, device, socket or folder where a file is wanted
    ErrPlaceTakesNoFiles,        // the folder exists but its file system makes no files (/proc)
    ErrOwnerNotKept,             // replacing would give another user's file to the saver
};

QString systemErrorText(int err);
