/*
 * Turns a SpriteWork into the command line options that ask for it. The fields are taken in a
 * fixed order, and an option is written only where its field departs from the value that its test
 * takes as plain, so plain work gives an empty list. Gravity, gray and level names come from the
 * same tables that ValueNamed searches, which keeps one spelling for both directions.
 */
#include "output/optionnames.h"

#include <utility>

#include "conversion/dithering.h"

namespace {

QString SizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

}  // namespace

QStringList SpriteWorkArguments(const SpriteWork& work) {
    QStringList arguments;
    // Option and value go in as two list elements, "--tiles" then "8x8", not as one joined string.
    const auto add = [&](const char* option, const QString& value) {
        arguments << QStringLiteral("--") + QLatin1String(option) << value;
    };
    if (work.crop.isValid()) {
        add("crop", QStringLiteral("%1,%2,").arg(work.crop.x()).arg(work.crop.y()) +
                        SizeText(work.crop.size()));
    }
    for (const auto& [option, size] :
         {std::pair{"fit", work.fit}, std::pair{"fill", work.fill}, std::pair{"pad", work.pad}}) {
        if (size.isValid()) {
            add(option, SizeText(size));
        }
    }
    // Gravity is written only beside fill or pad: with fit alone, even a gravity other than center
    // is left out.
    if ((work.fill.isValid() || work.pad.isValid()) && work.gravity != Gravity::Center) {
        add("gravity", NameOf(kGravities, work.gravity));
    }
    if (work.background) {
        // The mask drops the top byte and the padding keeps six digits: 0xFF000080 gives
        // "#000080".
        add("background",
            QStringLiteral("#%1").arg(*work.background & 0xFFFFFFu, 6, 16, QLatin1Char('0')));
    }
    if (work.mask) {
        arguments << QStringLiteral("--mask");
    }
    if (work.dither != Dither::None) {
        add("dither", DitherName(work.dither));
    }
    const Tone& tone = work.tone;
    if (tone.gray != GrayRule::Mean) {
        add("gray", NameOf(kGrayRules, tone.gray));
    }
    if (tone.gamma != 1.0) {
        add("gamma", QString::number(tone.gamma));
    }
    if (tone.contrast != 0) {
        add("contrast", QString::number(tone.contrast));
    }
    if (tone.brightness != 0) {
        add("brightness", QString::number(tone.brightness));
    }
    if (tone.levels != LevelRule::Bands) {
        add("levels", NameOf(kLevelRules, tone.levels));
    }
    if (work.invert) {
        arguments << QStringLiteral("--invert");
    }
    if (work.tiles.isValid()) {
        add("tiles", SizeText(work.tiles));
    }
    return arguments;
}
