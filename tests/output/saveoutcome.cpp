#include "saveoutcome.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdio>

#include "platform/errors/exceptions.h"

namespace {

constexpr int kNobody = 65534;

QByteArray Serialize(const SaveOutcome& o) {
    QStringList lines{QString::number(o.failed), QString::number(o.code), o.message};
    lines += o.statuses;
    return lines.join(QLatin1Char('\n')).toUtf8();
}

SaveOutcome Deserialize(const QByteArray& bytes) {
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    SaveOutcome o;
    if (lines.size() < 3) {
        ADD_FAILURE() << "the child reported nothing: " << bytes.toStdString();
        return o;
    }
    o.failed = lines[0] == QLatin1String("1");
    o.code = lines[1].toInt();
    o.message = lines[2];
    o.statuses = lines.mid(3);
    return o;
}

}  // namespace

SaveOutcome RunSave(const SaveAction& save) {
    SaveOutcome o;
    const StatusText status = [&o](const QString& text) { o.statuses.append(text); };
    try {
        save(status);
    } catch (const EInOutError& e) {
        o.failed = true;
        o.code = e.code();
        o.message = e.message();
    } catch (const Exception& e) {
        o.failed = true;
        o.message = e.message();
    }
    return o;
}

SaveOutcome RunSaveInChild(const std::function<bool()>& prepare, const SaveAction& save) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int rc = 3;
        if (prepare()) {
            const QByteArray report = Serialize(RunSave(save));
            rc = ::write(fds[1], report.constData(), report.size()) == report.size() ? 0 : 4;
        }
        ::_exit(rc);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child failed to prepare or report (status " << status << ")";
        return {};
    }
    return Deserialize(report);
}

bool DropToNobody() {
    if (::geteuid() != 0) {
        return true;  // already without the rights that ignore permission bits
    }
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}
