// The window program's command line: the picture to open at start, and what it refuses.
#include <QTest>

#include "app/commandline.h"

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void startArguments_data();
    void startArguments();
    void infoOptionsOnlyBeforeDoubleDash();
};

void CommandLineTest::startArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");

    QTest::newRow("nothing") << QStringList{} << ""
                             << "";
    QTest::newRow("a file") << QStringList{"sprite.png"} << "sprite.png"
                            << "";
    QTest::newRow("a path with spaces")
        << QStringList{"/tmp/my art/a b.bmp"} << "/tmp/my art/a b.bmp"
        << "";
    QTest::newRow("a dash name after --") << QStringList{"--", "-x.bmp"} << "-x.bmp"
                                          << "";
    QTest::newRow("unknown option") << QStringList{"--zoom", "a.bmp"} << ""
                                    << "unknown option --zoom";
    QTest::newRow("two files") << QStringList{"a.bmp", "b.bmp"} << ""
                               << "one picture at a time, not 2";
}

void CommandLineTest::startArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, error);

    const StartArguments parsed =
        ParseStartArguments(QStringList{QStringLiteral("penumbrix")} + arguments);
    QCOMPARE(parsed.file, file);
    QCOMPARE(parsed.error, error);
}

void CommandLineTest::infoOptionsOnlyBeforeDoubleDash() {
    // A file that happens to be called --help after "--", or no option at all, starts the
    // window; what --help and --version print is checked on the real program.
    const char* const file[] = {"penumbrix", "--", "--help"};
    QCOMPARE(AnswerInfoOption(3, file), std::nullopt);
    const char* const plain[] = {"penumbrix", "sprite.png"};
    QCOMPARE(AnswerInfoOption(2, plain), std::nullopt);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "commandline_test.moc"
