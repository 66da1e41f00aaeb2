// Metafiles drawn where a GUI application exists: EMF through SVG, text included, by the
// helper in its child process just as they were drawn in the program's own process.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <memory>

#include "app/layoutfonts.h"
#include "metafile/metafilerenderer.h"
#include "platform/pictures/metafileprocess.h"
#include "platform/pictures/pictureloader.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        AddLayoutFonts();  // as the window does
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "loader_gui";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

Picture DecodeSeed(const char* name) {
    QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return DecodePicture(file, Picture::Kind::Metafile);
}

TEST(MetafileGui, EmfDrawnAtItsSize) {
    // A red rectangle from (10, 10) to (90, 40) and a red circle at the top left.
    const Picture p = DecodeSeed("shapes.emf");
    ASSERT_EQ(p.width(), 99);
    ASSERT_EQ(p.height(), 49);
    EXPECT_EQ(p.image().pixelColor(70, 25), QColor(255, 0, 0));
    EXPECT_EQ(p.image().pixelColor(95, 5).alpha(), 0);
}

TEST(MetafileGui, EmfTextIsDrawn) {
    const Picture p = DecodeSeed("text.emf");
    ASSERT_EQ(p.width(), 99);
    bool inked = false;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            inked = inked || p.image().pixelColor(x, y).alpha() != 0;
        }
    }
    EXPECT_TRUE(inked);
}

// The child draws what the window drew in its own process, pixel for pixel, with the fonts
// that the window registers (Tahoma from the Wine fonts where the system lacks it).
TEST(MetafileGui, ChildDrawsAsTheProgramsOwnProcess) {
    for (const char* name : {"shapes.emf", "text.emf", "text-tahoma.emf", "text.wmf"}) {
        SCOPED_TRACE(name);
        QFile file(QStringLiteral(PENUMBRIX_FUZZ_CORPUS "/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray seed = file.readAll();
        QByteArray data = seed;
        const QImage here = RenderMetafile(data, PictureMemoryLimit());
        const QImage child = RenderMetafileInChild(seed, PictureMemoryLimit());
        ASSERT_FALSE(here.isNull());
        EXPECT_EQ(child.format(), here.format());
        EXPECT_EQ(child, here);
    }
}

}  // namespace
