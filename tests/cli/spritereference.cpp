#include "spritereference.h"

namespace {

// Where pieces of rows go: a column of words, or a whole row of bytes without words.
struct Shape {
    int columns;
    int pieceBytes;  // one plane's row in one column
    int pieceBits() const { return pieceBytes * 8; }
};

Shape ShapeOf(int width, int word) {
    if (word == 0) {
        return {1, (width + 7) / 8};
    }
    return {qMax(1, (width + word - 1) / word), word / 8};
}

// The layers of each row in the order a layout stacks them: -1 the mask.
std::vector<int> LayersOf(const QString& order, int planeCount) {
    std::vector<int> layers;
    if (order == "masked") {
        layers.push_back(-1);
    }
    for (int k = 0; k < planeCount; ++k) {
        layers.push_back(k);
    }
    return layers;
}

// The byte offset of the piece of layer number `layer` (an index into LayersOf) of row y,
// column c, in one tile.
int PieceOffset(const QString& order, const Shape& s, int layers, int height, int layer, int c,
                int y) {
    if (order == "planes") {
        return ((layer * s.columns + c) * height + y) * s.pieceBytes;
    }
    return ((c * height + y) * layers + layer) * s.pieceBytes;
}

}  // namespace

int BinSprite::bit(int t, int k, int x, int y) const {
    const bool inMask = k < 0 || isMask;
    if (x >= width) {
        return inMask ? 1 : 0;
    }
    const int planeSize = height * bytesPerRow();
    const QByteArray& bytes = k < 0 ? mask : planes;
    const int tileSize = (k < 0 ? 1 : planeCount) * planeSize;
    const int at = t * tileSize + qMax(k, 0) * planeSize + y * bytesPerRow() + x / 8;
    return (static_cast<unsigned char>(bytes[at]) >> (7 - x % 8)) & 1;
}

QByteArray ExpectedBytes(const BinSprite& sprite, const QString& order, int word, bool bigEndian) {
    const Shape s = ShapeOf(sprite.width, word);
    const std::vector<int> layers = LayersOf(order, sprite.planeCount);
    const int tileSize = int(layers.size()) * s.columns * sprite.height * s.pieceBytes;
    QByteArray out(sprite.width > 0 ? sprite.tiles * tileSize : 0, '\0');
    for (int t = 0; t < sprite.tiles && sprite.width > 0; ++t) {
        for (int layer = 0; layer < int(layers.size()); ++layer) {
            for (int c = 0; c < s.columns; ++c) {
                for (int y = 0; y < sprite.height; ++y) {
                    const int at = t * tileSize + PieceOffset(order, s, int(layers.size()),
                                                              sprite.height, layer, c, y);
                    for (int i = 0; i < s.pieceBits(); ++i) {
                        const int b = bigEndian || word == 0 ? i / 8 : s.pieceBytes - 1 - i / 8;
                        const int x = c * s.pieceBits() + i;
                        out[at + b] =
                            char(out[at + b] | sprite.bit(t, layers[layer], x, y) << (7 - i % 8));
                    }
                }
            }
        }
    }
    return out;
}

PlaneBuffer::PlaneBuffer(int w, int h, int planeCount)
    : width(w), height(h), planes(planeCount, std::vector<int>(w * h, 0)) {}

int PlaneBuffer::ink(int x, int y) const {
    int value = 0;
    for (int k = 0; k < int(planes.size()); ++k) {
        value |= planes[k][y * width + x] << k;
    }
    return value;
}

void PlaneBuffer::setInk(int x, int y, int ink) {
    for (int k = 0; k < int(planes.size()); ++k) {
        planes[k][y * width + x] = (ink >> k) & 1;
    }
}

void DrawMaskedSprite(PlaneBuffer& screen, const QByteArray& bytes, const QByteArray& mask,
                      const QString& order, int word, int width, int height, int x0, int y0,
                      bool wholeWords) {
    const Shape s = ShapeOf(width, word);
    const int planeCount = int(screen.planes.size());
    const int layers = planeCount + (order == "masked" ? 1 : 0);
    const int first = order == "masked" ? 1 : 0;
    const auto bitAt = [](const QByteArray& from, int offset, int i) {
        return (static_cast<unsigned char>(from[offset + i / 8]) >> (7 - i % 8)) & 1;
    };
    for (int c = 0; c < s.columns; ++c) {
        for (int y = 0; y < height; ++y) {
            const int maskAt = order == "masked" ? PieceOffset(order, s, layers, height, 0, c, y)
                                                 : PieceOffset("planes", s, 1, height, 0, c, y);
            const QByteArray& maskBytes = order == "masked" ? bytes : mask;
            for (int i = 0; i < s.pieceBits(); ++i) {
                const int x = x0 + c * s.pieceBits() + i;
                const bool drawn = wholeWords || c * s.pieceBits() + i < width;
                if (!drawn || x < 0 || x >= screen.width || y0 + y >= screen.height) {
                    continue;
                }
                const int keep = bitAt(maskBytes, maskAt, i);
                for (int k = 0; k < planeCount; ++k) {
                    const int at = PieceOffset(order, s, layers, height, first + k, c, y);
                    int& pixel = screen.planes[k][(y0 + y) * screen.width + x];
                    pixel = (pixel & keep) | bitAt(bytes, at, i);
                }
            }
        }
    }
}
