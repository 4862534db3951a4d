// The window in both of its languages: the real window with the program's
// catalogues, every text of a control, menu entry, message and the lamp's
// tooltip Chinese in zh_CN and translated in en, the caption and the layout
// the same in both; and the catalogues hold every text of the sources.

#include "MessageBoxCatcher.h"
#include "TestEnvironment.h"
#include "WindowDriver.h"
#include "window/QtTranslations.h"
#include "window/frmmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// One character of the Han script anywhere is enough. Marks such as … or the full-width ！ are not
// Han, so a text made only of them counts as having no Chinese.
bool hasChinese(const QString &text) {
    static const QRegularExpression han(u"\\p{Han}"_s);
    return text.contains(han);
}

// What the window shows, in a fixed order: the same keys in every language.
struct Shown {
    QString caption;
    // A list and not a map: the two languages are compared entry by entry, so the order counts,
    // and widgets without an object name may share a key.
    QList<std::pair<QString, QString>> texts; // key, text
    // Sorted by name, so the keys of two windows can be compared directly.
    QMap<QString, QRect> geometry;            // control's name, its place
};

// Empty texts are left out. A text that is empty in one language and filled in the other therefore
// changes the length of the list, which the comparison checks first.
void addText(Shown &shown, const QString &key, const QString &text) {
    if (!text.isEmpty())
        shown.texts.append({key, text});
}

// findChildren walks the tree in the order the children were made. Both windows are built by the
// same code, so entry i means the same text in each language.
Shown shownBy(frmmain &window) {
    Shown shown;
    shown.caption = window.windowTitle();
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString name = widget->objectName();
        // QAbstractButton covers push buttons, radio buttons and check boxes alike. A combo box
        // fits none of these branches and is read below, as it has several texts.
        if (auto *label = qobject_cast<QLabel *>(widget))
            addText(shown, name, label->text());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            addText(shown, name, button->text());
        else if (auto *box = qobject_cast<QGroupBox *>(widget))
            addText(shown, name, box->title());
        else if (auto *menu = qobject_cast<QMenu *>(widget))
            addText(shown, name, menu->title());
        if (auto *list = qobject_cast<QComboBox *>(widget)) {
            // One key for each entry, such as Combo3[0] and Combo3[1], so a failure names the
            // entry as well as the list.
            for (int i = 0; i < list->count(); ++i)
                addText(shown, u"%1[%2]"_s.arg(name).arg(i), list->itemText(i));
        }
        // Named controls directly on the window or one level down, inside a frame. The places are
        // relative to the parent, and the parent is checked first because the next test goes
        // through it.
        if (!name.isEmpty() && widget->parentWidget() &&
            (widget->parentWidget() == &window ||
             widget->parentWidget()->parentWidget() == &window))
            shown.geometry.insert(name, widget->geometry());
    }
    const QList<QAction *> actions = window.findChildren<QAction *>();
    // The index keeps actions with the same or no object name apart, and ties the key to the
    // action's place in the order.
    for (qsizetype i = 0; i < actions.size(); ++i)
        addText(shown, u"action %1 %2"_s.arg(i).arg(actions[i]->objectName()), actions[i]->text());
    addText(shown, u"lamp"_s, lampToolTip(window));
    return shown;
}

// The boxes a closed port gives: the open button's and the send button's.
QStringList messagesOf(frmmain &window, FakeSerialControl *comm) {
    // It has to be there before the first click, since the boxes come up while the clicks run.
    MessageBoxCatcher catcher;
    // Opening port 1 now fails with 8002. The port is still open at this point, so the first click
    // below closes it and only the second meets the error.
    comm->setPortError(1, 8002);
    window.Command1_Click(); // close
    window.Command1_Click(); // open: the device is missing
    control<QLineEdit>(window, "Text2")->setText(u"41"_s);
    window.Command2_Click(); // send while closed
    return catcher.texts();
}

// Default-constructed when the catalogues could not be installed: the texts are then empty, which
// the tests check before they compare anything.
struct Seen {
    Shown shown;
    QStringList messages;
};

// The translators go in before the window is made, so that the texts it sets while it is built and
// loaded are already in the wanted language.
Seen seenIn(UiLanguage language) {
    if (!installTranslations(qApp, language))
        return {};
    // The pointer is kept beside the window, because messagesOf sets a port error on the control
    // after the window has been given it.
    auto *comm = new FakeSerialControl;
    frmmain window(comm);
    window.Form_Load();
    window.show();
    // The texts are read before messagesOf runs: it closes the port and leaves the window in
    // another state, with another lamp tooltip.
    Seen seen{shownBy(window), {}};
    seen.messages = messagesOf(window, comm);
    return seen;
}

// (context, source) -> translation, and whether each is finished.
struct Catalogue {
    // The context is part of the key, as the same source text may stand in two contexts with
    // different translations.
    QMap<std::pair<QString, QString>, QString> translations;
    QStringList unfinished;
    // Empty when the file was opened and parsed to its end.
    QString error;
};

// A single pass that relies on the order in a .ts file: a context's name comes before its
// messages, and a message's source before its translation. The last name and source seen are
// therefore those of the translation being read.
Catalogue readCatalogue(const QString &path) {
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = path + u": "_s + file.errorString();
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name"_s) {
            context = xml.readElementText();
        } else if (xml.name() == u"source"_s) {
            source = xml.readElementText();
        } else if (xml.name() == u"translation"_s) {
            // A finished translation has no type attribute. Unfinished, vanished and obsolete ones
            // carry it, so all three count as not finished.
            const bool finished = xml.attributes().value(u"type"_s).isEmpty();
            // Takes plain text only: a child element, such as a plural form, is a parse error here
            // and ends up in error.
            const QString text = xml.readElementText();
            if (!finished || text.isEmpty())
                catalogue.unfinished.append(context + u": "_s + source);
            // Unfinished entries go in too, so the keys also tell which texts the catalogue knows,
            // translated or not.
            catalogue.translations.insert({context, source}, text);
        }
    }
    // The loop also ends at a parse error, because atEnd() is then true; without this check a
    // broken file would look like a short catalogue.
    if (xml.hasError())
        catalogue.error = path + u": "_s + xml.errorString();
    return catalogue;
}

// The %1, %2, ... of a text, sorted.
QStringList placeholders(const QString &text) {
    // For "%2 of %1" the result is %1, %2: a translation may change the order. Repeated markers
    // stay in the list, so their number counts, and %10 is one marker.
    static const QRegularExpression marker(u"%\\d+"_s);
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    return found;
}

const QString kSourceDir = QStringLiteral(KELVORA_SOURCE_DIR);
} // namespace

class LanguageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    // The translators belong to the application and outlive the test. Without the switch back, a
    // test that ended in English would leave that language to the next one.
    void cleanup() {
        installTranslations(qApp, UiLanguage::Chinese);
        m_env.reset();
    }

    // seenIn destroys its window before it returns, so the two windows exist one after the other,
    // each built wholly under its own language.
    void theWindowSpeaksEitherLanguage() {
        const Seen chinese = seenIn(UiLanguage::Chinese);
        const Seen english = seenIn(UiLanguage::English);
        QVERIFY2(!chinese.shown.texts.isEmpty(), "the catalogues could not be installed");
        QVERIFY(!english.shown.texts.isEmpty());

        QCOMPARE(english.shown.caption, chinese.shown.caption);
        QCOMPARE(chinese.shown.caption, u"KelvoraV1.0"_s);
        // Checked before the loop, which uses the index of the Chinese list on the English one.
        QCOMPARE(english.shown.texts.size(), chinese.shown.texts.size());
        int translated = 0;
        for (qsizetype i = 0; i < chinese.shown.texts.size(); ++i) {
            const auto &[key, zh] = chinese.shown.texts[i];
            const auto &[enKey, en] = english.shown.texts[i];
            QCOMPARE(enKey, key);
            // Texts with no Chinese in them (COM1, 9600, CR(&C)) stay as they are.
            if (!hasChinese(zh)) {
                QCOMPARE(en, zh);
                continue;
            }
            // A text without a translation falls back to its source, which is Chinese, so a gap in
            // the English catalogue fails here with the key of the control.
            QVERIFY2(en != zh && !hasChinese(en), qPrintable(key + u": "_s + en));
            // Counted so that the loop cannot pass merely because hardly any Chinese text was
            // found.
            ++translated;
        }
        // The form's captions, the entries of the three menus, the lamp.
        QVERIFY2(translated >= 30, qPrintable(QString::number(translated)));

        // The Chinese ones are the sources' own.
        const QStringList zhTexts = [&] {
            QStringList texts;
            for (const auto &entry : chinese.shown.texts)
                texts.append(entry.second);
            return texts;
        }();
        // Whole texts, wherever they are in the window: a zh_CN catalogue that rewords a source
        // text fails here.
        for (const QString &text :
             {u"串口"_s, u"十六进制显示"_s, u"自动发送(周期改变后重选)"_s, u"进入我得博客"_s,
              u"保存接收区(&V)…"_s, u"追加行尾(&E)"_s, u"发送中断(&B)"_s, u"关闭端口"_s})
            QVERIFY2(zhTexts.contains(text), qPrintable(text));

        // In the order of the clicks in messagesOf: the open that finds no device, then the send
        // on the closed port.
        QCOMPARE(chinese.messages, (QStringList{u"串口不存在！"_s, u"串口未打开！"_s}));
        // The English wording is not fixed here, just the number of boxes and that no Chinese is
        // left in them.
        QCOMPARE(english.messages.size(), chinese.messages.size());
        for (const QString &message : english.messages)
            QVERIFY2(!hasChinese(message), qPrintable(message));
    }

    void theLayoutIsTheSameInBoth() {
        const Seen chinese = seenIn(UiLanguage::Chinese);
        const Seen english = seenIn(UiLanguage::English);
        QVERIFY(!chinese.shown.geometry.isEmpty());
        QCOMPARE(english.shown.geometry.keys(), chinese.shown.geometry.keys());
        // These labels take the width of their caption, in their place.
        const QStringList sized{u"Label1"_s, u"Label2"_s, u"Label3"_s, u"Label4"_s,
                                u"Label5"_s, u"Label7"_s, u"Label9"_s};
        for (auto it = chinese.shown.geometry.cbegin(); it != chinese.shown.geometry.cend(); ++it) {
            const QRect en = english.shown.geometry.value(it.key());
            // The width of these labels may differ between the languages, but the corner and the
            // height may not. Every other control must keep its whole rectangle.
            if (sized.contains(it.key())) {
                QCOMPARE(en.topLeft(), it.value().topLeft());
                QCOMPARE(en.height(), it.value().height());
            } else {
                QVERIFY2(en == it.value(), qPrintable(it.key()));
            }
        }
    }

    // Reads the .ts file itself and needs no window, so it also covers texts that the window tests
    // do not bring up.
    void everyTextHasItsEnglish() {
        const Catalogue english = readCatalogue(kSourceDir + u"/translations/kelvora_en.ts"_s);
        QVERIFY2(english.error.isEmpty(), qPrintable(english.error));
        QVERIFY(!english.translations.isEmpty());
        QVERIFY2(english.unfinished.isEmpty(), qPrintable(english.unfinished.join(u'\n')));
        for (auto it = english.translations.cbegin(); it != english.translations.cend(); ++it) {
            const QString &source = it.key().second;
            QVERIFY2(!hasChinese(it.value()), qPrintable(it.value()));
            // With %1 lost in translation, arg() would have no place for its value.
            QCOMPARE(placeholders(it.value()), placeholders(source));
            // The & marks the access key: 发送中断(&B) has one, so its English must have exactly one
            // as well.
            QCOMPARE(it.value().count(u'&'), source.count(u'&'));
        }
    }

    // lupdate over the sources finds nothing that the catalogues lack or
    // have in excess: a text added without its entry fails here.
    void theCataloguesFollowTheSources_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("kelvora_zh_CN.ts") << u"kelvora_zh_CN.ts"_s;
        QTest::newRow("kelvora_en.ts") << u"kelvora_en.ts"_s;
    }
    // lupdate rewrites the file it is given, so it works on a copy in a temporary folder and the
    // catalogue in the source tree stays as it is. The entries before and after are then compared.
    void theCataloguesFollowTheSources() {
        QFETCH(QString, name);
        const QString committed = kSourceDir + u"/translations/"_s + name;
        QTemporaryDir dir;
        const QString copy = dir.filePath(name);
        QVERIFY(QFile::copy(committed, copy));
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // As the build's update_translations runs it, over the whole of src/.
        QStringList arguments = QStringLiteral(KELVORA_LUPDATE_OPTIONS).split(u' ');
        // The options were split at each space, so one that itself holds a space would reach
        // lupdate in pieces.
        arguments << kSourceDir + u"/src"_s << u"-ts"_s << copy;
        lupdate.start(QStringLiteral(KELVORA_LUPDATE), arguments);
        // Up to two minutes. It is also false when the program could not be started.
        QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
        const QString output = QString::fromUtf8(lupdate.readAll());
        // After a crash the exit code means nothing, so the way it ended is checked first. Its
        // error output is merged into the text shown on failure.
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 qPrintable(output));
        const Catalogue before = readCatalogue(committed);
        const Catalogue after = readCatalogue(copy);
        QVERIFY2(before.error.isEmpty() && after.error.isEmpty(),
                 qPrintable(before.error + after.error));
        // Only the (context, source) pairs are compared; moved source lines, which lupdate also
        // records, make no difference.
        QCOMPARE(after.translations.keys(), before.translations.keys());
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_MAIN(LanguageTest)
#include "tst_language.moc"
