// Runs a save and records how it ended: the error it raised and the status texts it set, in
// this process or in a child process with fewer rights or lower limits.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "output/picturebin.h"

struct SaveOutcome {
    bool failed = false;  // an exception left the save
    int code = 0;         // the EInOutError code; 0 for any other exception
    QString message;
    QStringList statuses;
};

using SaveAction = std::function<void(const StatusText&)>;

SaveOutcome RunSave(const SaveAction& save);

// Runs `save` in a forked child after `prepare` there; a failed `prepare` returns false and ends
// the child. The parent's files see only what the child did to them.
SaveOutcome RunSaveInChild(const std::function<bool()>& prepare, const SaveAction& save);

// For `prepare`: become the unprivileged user 65534 ("nobody"), when running as root.
bool DropToNobody();
