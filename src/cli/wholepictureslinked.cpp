// The whole-picture work of a program that links it in, as the tests and benchmarks do.
#include "cli/wholepictures.h"

const WholePictures& TheWholePictures() {
    return kWholePictures;
}
