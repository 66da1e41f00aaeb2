// Bytes written out by hand, for files and buffers the tests build byte by byte.
#pragma once

#include <QByteArray>
#include <initializer_list>

// The values as bytes, each taken modulo 256.
QByteArray Bytes(std::initializer_list<int> values);
