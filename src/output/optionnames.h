// The names that the converter's options give their values, shared by its command line and by
// the window, which writes the command line of what it shows.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>

#include "conversion/fitting.h"
#include "conversion/tone.h"
#include "output/calcvars.h"
#include "output/dataformats.h"
#include "output/spritework.h"

// A value an option takes by name.
template <typename T>
struct Named {
    const char* name;
    T value;
};

inline constexpr Named<OutputFormat> kFormats[] = {{"bin", OutputFormat::Bin},
                                                   {"c", OutputFormat::C},
                                                   {"asm", OutputFormat::Asm},
                                                   {"var", OutputFormat::Var}};

inline constexpr Named<Calculator> kCalculators[] = {{"ti89", Calculator::Ti89},
                                                     {"ti92p", Calculator::Ti92Plus},
                                                     {"v200", Calculator::V200},
                                                     {"ti83p", Calculator::Ti83Plus},
                                                     {"ti84pcse", Calculator::Ti84PlusCse},
                                                     {"ti84pce", Calculator::Ti84PlusCe}};

inline constexpr Named<AsmStyle> kAsmStyles[] = {{"tasm", AsmStyle::Tasm},
                                                 {"z80", AsmStyle::Z80},
                                                 {"gas", AsmStyle::Gas},
                                                 {"motorola", AsmStyle::Motorola}};

inline constexpr Named<RowOrder> kRowOrders[] = {{"planes", RowOrder::Planes},
                                                 {"interlaced", RowOrder::Interlaced},
                                                 {"masked", RowOrder::Masked}};

inline constexpr Named<int> kWords[] = {{"8", 8}, {"16", 16}, {"32", 32}};

inline constexpr Named<GrayRule> kGrayRules[] = {{"mean", GrayRule::Mean},
                                                 {"luma", GrayRule::Luma}};

inline constexpr Named<LevelRule> kLevelRules[] = {{"bands", LevelRule::Bands},
                                                   {"nearest", LevelRule::Nearest}};

inline constexpr Named<Gravity> kGravities[] = {
    {"center", Gravity::Center},       {"north", Gravity::North},
    {"south", Gravity::South},         {"west", Gravity::West},
    {"east", Gravity::East},           {"northwest", Gravity::NorthWest},
    {"northeast", Gravity::NorthEast}, {"southwest", Gravity::SouthWest},
    {"southeast", Gravity::SouthEast}};

// The calculators' screens in pixels.
struct ScreenSize {
    int width;
    int height;
};
inline constexpr Named<ScreenSize> kScreens[] = {
    {"ti89", {160, 100}}, {"ti92", {240, 128}},     {"v200", {240, 128}},   {"ti83p", {96, 64}},
    {"ti84p", {96, 64}},  {"ti84pcse", {320, 240}}, {"ti84pce", {320, 240}}};

template <typename T, std::size_t N>
std::optional<T> ValueNamed(const Named<T> (&table)[N], const QString& name) {
    for (const Named<T>& entry : table) {
        if (name == QLatin1String(entry.name)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// The first name of `value` in the table.
template <typename T, std::size_t N>
QString NameOf(const Named<T> (&table)[N], T value) {
    for (const Named<T>& entry : table) {
        if (entry.value == value) {
            return QLatin1String(entry.name);
        }
    }
    return {};
}

// The converter's options that ask for `work`, in the order the work takes them; none for the plain
// conversion. The converter parses them back to the same work.
QStringList SpriteWorkArguments(const SpriteWork& work);
