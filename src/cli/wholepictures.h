// The converter's work on whole pictures: loading an input, converting or describing it, and
// reading colour names. All of it needs Qt Gui, which costs a start-up more than all else, so
// the converter keeps it in a module of its own (penumbrix-pictures.so) that the first input
// needing it loads: --help, --version and BMP files streamed into BIN files start without it.
#pragma once

#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

#include "cli/outputplan.h"

class InputJob;

struct WholePictures {
    // "#RRGGBB" or a colour name such as "white"; nothing for anything else.
    std::optional<QRgb> (*colorNamed)(const QString& name);
    // InputJob's whole-picture ways: --info, and a conversion that does not stream.
    void (*describe)(InputJob& job);
    void (*convert)(InputJob& job, const std::vector<PlannedOutput>& outputs, qint64 kept);
};

// The functions themselves (wholepictures.cpp).
extern const WholePictures kWholePictures;

// The whole-picture work of this program: for the converter, the module, loaded by the first
// call, which raises Exception when it cannot be loaded; for a program that links
// wholepictures.cpp in, kWholePictures (wholepictureslinked.cpp).
const WholePictures& TheWholePictures();
