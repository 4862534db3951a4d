// Qt's own texts in Chinese, whatever the system's language: the translations
// that the zip carries are found beside the program (qt.conf) and installed.
// The program's own catalogues are inside it, for either language.

#include "window/QtTranslations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

class tst_WinTranslations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void standardTexts_data();
    void standardTexts();
    void ownTextsInEitherLanguage();
};

void tst_WinTranslations::cleanup() {
    // Deleting a translator takes it out of the application.
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>());
}

void tst_WinTranslations::standardTexts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("zh_CN") << u"zh_CN"_s << u"确定"_s << u"取消"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"确定"_s << u"取消"_s;
}

void tst_WinTranslations::standardTexts() {
    QFETCH(QString, locale);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QLocale::setDefault(QLocale(locale));
    QVERIFY(installQtChineseTranslations(QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), ok);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

void tst_WinTranslations::ownTextsInEitherLanguage() {
    QVERIFY(installTranslations(QCoreApplication::instance(), UiLanguage::English));
    QCOMPARE(QCoreApplication::translate("PortHandlers", "打开端口"), u"Open port"_s);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
    QVERIFY(installTranslations(QCoreApplication::instance(), UiLanguage::Chinese));
    QCOMPARE(QCoreApplication::translate("PortHandlers", "打开端口"), u"打开端口"_s);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
}

QTEST_GUILESS_MAIN(tst_WinTranslations)
#include "tst_wintranslations.moc"
