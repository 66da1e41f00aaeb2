// File names as the system has them: bytes. Names that are not valid UTF-8 keep every byte
// through a QString, so that any file a shell can name can be opened and named back.
#pragma once

#include <QByteArray>
#include <QString>

// The name's bytes as text: valid UTF-8 decoded, each other byte b kept as the lone surrogate
// U+DC00 + b, which no valid name decodes to.
QString DecodeFileName(const QByteArray& bytes);

// The inverse: text as UTF-8 with each kept byte restored. Also how messages that carry such
// names are written out, so the terminal shows the name as best it can.
QByteArray EncodeFileName(const QString& name);

// What a program's own file must be to be taken.
enum class ProgramFileKind { Any, Executable };

// The program's own file `name`: beside the running program (as in the build tree), else in
// `installed`, a folder given relative to the program's (as the installation lays them out);
// empty when neither is a file of the kind. Never a path that the environment names.
QString ProgramFile(const QString& name, const QString& installed, ProgramFileKind kind);
