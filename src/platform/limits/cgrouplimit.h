// The memory limit that the kernel enforces on this process's control group: past it the
// process is killed rather than refused memory, so the program must stay below it itself.
#pragma once

#include <QString>
#include <optional>

// The least memory limit of the process's own control group and of the groups above it, in
// bytes: cgroup v2 `memory.max` and v1 `memory.limit_in_bytes`, the groups found through
// /proc/self/cgroup and their folders through /proc/self/mountinfo. Nothing when no group
// sets a limit or none can be read. Every path is read below `root`, which is "/" for the
// running system and a folder of fixtures in tests.
std::optional<qint64> CgroupMemoryLimit(const QString& root = QStringLiteral("/"));
