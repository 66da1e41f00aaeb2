// Misbehaviour on request, for the tests of the child process that draws metafiles. Compiled
// only into the test build of the metafile helper (penumbrix-metafile-hooks), which is never
// installed and never started by the programs: the helper they start has no hooks at all.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

// Input that starts with this, then a hook's name, asks for that hook.
inline constexpr char kMetafileHookPrefix[] = "penumbrix-test-hook:";

// Runs the hook the input asks for, after the helper has limited itself and read its input.
// A hook may crash, spin, sleep, allocate without end, answer garbage, or return a picture
// that reports what it found; nullopt when the input asks for no hook.
std::optional<QImage> RunMetafileTestHook(const QByteArray& input, qint64 memoryLimit);
