// The icon set on the window is the picture the desktop entry names: both
// sizes, each exactly the installed file.

#include "window/AppIcon.h"

#include <QImage>
#include <QtTest>

class tst_AppIcon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdsBothSizes();
    void eachSizeIsTheInstalledPicture_data();
    void eachSizeIsTheInstalledPicture();
};

void tst_AppIcon::holdsBothSizes() {
    const QList<QSize> sizes = kelvoraIcon().availableSizes();
    QVERIFY2(sizes.contains(QSize(16, 16)), "no 16 x 16 picture in the icon");
    QVERIFY2(sizes.contains(QSize(32, 32)), "no 32 x 32 picture in the icon");
}

void tst_AppIcon::eachSizeIsTheInstalledPicture_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("16x16") << 16;
    QTest::newRow("32x32") << 32;
}

void tst_AppIcon::eachSizeIsTheInstalledPicture() {
    QFETCH(int, size);
    const QString file = QStringLiteral(KELVORA_ICON_DIR "/%1x%1/apps/kelvora.png").arg(size);
    const QImage installed(file);
    QVERIFY2(!installed.isNull(), qPrintable(file));

    const QImage shown = kelvoraIcon().pixmap(QSize(size, size)).toImage();
    QCOMPARE(shown.size(), QSize(size, size));
    // Premultiplied on both sides: a pixmap stores it so, and the edges of the
    // 32 x 32 picture are partly transparent.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

QTEST_MAIN(tst_AppIcon)
#include "tst_appicon.moc"
