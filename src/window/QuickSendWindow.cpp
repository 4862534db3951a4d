/*
 * Shows a command book as two editable tables and reports changes and button presses as signals.
 * The cells themselves hold the data: setBook fills them and book() reads them back, with no
 * second copy kept. User changes reach edited(), which marks content that cannot be parsed and
 * emits bookEdited. Code that writes cells raises m_filling meanwhile, so its own changes are not
 * taken for the user's. The owner does the sending, saving, importing and exporting.
 */
#include "window/QuickSendWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The values are column indexes, so their order must match the header lists given to makeTable; a
// new column needs a change in both.
enum CommandColumn { CChecked, CName, CContent, CMode, CLineEnd, CChecksum, CDelay, CSend, CCount };
enum ReplyColumn {
    REnabled,
    RMatch,
    RMatchMode,
    RReply,
    RReplyMode,
    RLineEnd,
    RChecksum,
    RDelay,
    RCount
};

// Each item carries its enum value as data, and selection and reading go by that value, so items
// can be reordered without changing what a row means.
QComboBox *modeBox(ContentMode mode) {
    auto *box = new QComboBox;
    box->addItem(QuickSendWindow::tr("十六进制"), int(ContentMode::Hex));
    box->addItem(QuickSendWindow::tr("文本"), int(ContentMode::Text));
    box->setCurrentIndex(box->findData(int(mode)));
    return box;
}

QComboBox *lineEndBox(LineEnd end) {
    auto *box = new QComboBox;
    box->addItem(QuickSendWindow::tr("无"), int(LineEnd::None));
    box->addItem(u"CR"_s, int(LineEnd::Cr));
    box->addItem(u"LF"_s, int(LineEnd::Lf));
    box->addItem(u"CR LF"_s, int(LineEnd::CrLf));
    box->setCurrentIndex(box->findData(int(end)));
    return box;
}

QComboBox *checksumBox(ChecksumKind kind) {
    auto *box = new QComboBox;
    // The names come from checksumName, except None, whose word is translated.
    for (ChecksumKind k : allChecksumKinds())
        box->addItem(k == ChecksumKind::None ? QuickSendWindow::tr("无") : checksumName(k), int(k));
    box->setCurrentIndex(box->findData(int(kind)));
    return box;
}

QSpinBox *delayBox(int ms) {
    auto *box = new QSpinBox;
    // The range comes before the value: a spin box starts with a maximum of 99, and setting 500
    // first would cut it to 99.
    box->setRange(0, kMaxDelayMs);
    box->setSuffix(u" ms"_s);
    box->setValue(ms);
    return box;
}

QCheckBox *checkBox(bool on) {
    auto *box = new QCheckBox;
    box->setChecked(on);
    return box;
}

// Null when the cell holds no widget of type W. commandAt and replyAt use the result unchecked, so
// a row must be filled before it is read.
template <typename W> W *cell(const QTableWidget *table, int row, int column) {
    return qobject_cast<W *>(table->cellWidget(row, column));
}

QString itemText(const QTableWidget *table, int row, int column) {
    // A cell that was given no item returns null, which reads as empty text.
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

QTableWidget *makeTable(const QStringList &headers) {
    auto *table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Columns fit their contents, and the spare width goes to the content columns that the pages
    // set to Stretch, not to the last one.
    table->horizontalHeader()->setStretchLastSection(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    return table;
}

} // namespace

QuickSendWindow::QuickSendWindow(QWidget *parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(u"QuickSendWindow"_s);
    setWindowTitle(tr("Kelvora 快捷发送"));
    auto *tabs = new QTabWidget;
    tabs->addTab(makeCommandPage(), tr("快捷发送"));
    tabs->addTab(makeReplyPage(), tr("自动应答"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(760, 420);
    // Must follow makeCommandPage, which creates the two buttons this sets.
    setSequenceRunning(false);
}

QWidget *QuickSendWindow::makeCommandPage() {
    m_commands = makeTable({tr("顺序"), tr("名称"), tr("内容"), tr("方式"), tr("行尾"), tr("校验"),
                            tr("延时"), QString()});
    m_commands->setObjectName(u"commands"_s);
    m_commands->horizontalHeader()->setSectionResizeMode(CContent, QHeaderView::Stretch);
    // itemChanged also fires when code sets an item, its background or its tooltip; edited() sorts
    // those out by m_filling.
    connect(m_commands, &QTableWidget::itemChanged, this, [this] { edited(); });

    auto *add = new QPushButton(tr("添加(&A)"));
    auto *remove = new QPushButton(tr("删除(&D)"));
    auto *up = new QPushButton(tr("上移(&U)"));
    auto *down = new QPushButton(tr("下移(&N)"));
    m_runSequence = new QPushButton(tr("按顺序发送"));
    m_runSequence->setObjectName(u"runSequence"_s);
    m_loop = new QCheckBox(tr("循环"));
    m_loop->setObjectName(u"loop"_s);
    m_stop = new QPushButton(tr("停止"));
    m_stop->setObjectName(u"stop"_s);
    auto *import = new QPushButton(tr("导入(&I)…"));
    auto *exportButton = new QPushButton(tr("导出(&E)…"));

    connect(add, &QPushButton::clicked, this, [this] {
        // The count before insertion is the new row's index, so with 2 rows the new one is index 2
        // and is named with the number 3.
        const int row = m_commands->rowCount();
        m_commands->insertRow(row);
        fillCommandRow(row, CommandEntry{tr("命令 %1").arg(row + 1), {}});
        m_commands->selectRow(row);
        // Filling the row is silent, so the addition is reported here, once, when the row is
        // complete.
        edited();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // currentRow is -1 when no row is current, and then nothing is removed or reported.
        if (m_commands->currentRow() >= 0) {
            m_commands->removeRow(m_commands->currentRow());
            edited();
        }
    });
    connect(up, &QPushButton::clicked, this, [this] { moveCommand(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveCommand(1); });
    // The loop box is read at the click; changing it during a run does not emit anything.
    connect(m_runSequence, &QPushButton::clicked, this,
            [this] { Q_EMIT sequenceRequested(m_loop->isChecked()); });
    connect(m_stop, &QPushButton::clicked, this, &QuickSendWindow::stopRequested);
    connect(import, &QPushButton::clicked, this, &QuickSendWindow::importRequested);
    connect(exportButton, &QPushButton::clicked, this, &QuickSendWindow::exportRequested);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{add, remove, up, down})
        buttons->addWidget(w);
    buttons->addStretch();
    for (QWidget *w : std::initializer_list<QWidget *>{m_runSequence, m_loop, m_stop})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(exportButton);

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_commands);
    layout->addLayout(buttons);
    return page;
}

QWidget *QuickSendWindow::makeReplyPage() {
    m_repliesOn = new QCheckBox(tr("启用自动应答"));
    m_repliesOn->setObjectName(u"repliesOn"_s);
    connect(m_repliesOn, &QCheckBox::toggled, this, &QuickSendWindow::repliesEnabledChanged);
    m_replies = makeTable({tr("启用"), tr("收到"), tr("方式"), tr("回复"), tr("方式"), tr("行尾"),
                           tr("校验"), tr("延时")});
    m_replies->setObjectName(u"replies"_s);
    m_replies->horizontalHeader()->setSectionResizeMode(RMatch, QHeaderView::Stretch);
    m_replies->horizontalHeader()->setSectionResizeMode(RReply, QHeaderView::Stretch);
    connect(m_replies, &QTableWidget::itemChanged, this, [this] { edited(); });

    auto *add = new QPushButton(tr("添加(&A)"));
    auto *remove = new QPushButton(tr("删除(&D)"));
    connect(add, &QPushButton::clicked, this, [this] {
        const int row = m_replies->rowCount();
        m_replies->insertRow(row);
        // A default rule fills every cell, so that replyAt can read the row when edited() runs.
        fillReplyRow(row, ReplyRule{});
        edited();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (m_replies->currentRow() >= 0) {
            m_replies->removeRow(m_replies->currentRow());
            edited();
        }
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_repliesOn);
    layout->addWidget(m_replies);
    layout->addLayout(buttons);
    return page;
}

void QuickSendWindow::fillCommandRow(int row, const CommandEntry &entry) {
    // The earlier value is kept and put back, not simply cleared: when setBook calls this for each
    // row, the guard has to stay up until the last one.
    const bool wasFilling = std::exchange(m_filling, true);
    // Connects a widget's change signal to edited() and returns the widget. The boxes get their
    // values before this, so their initial state raises no signal.
    const auto watch = [this](auto *w, auto signal) {
        connect(w, signal, this, [this] { edited(); });
        return w;
    };
    // The table takes ownership of the cell widget and deletes the one it replaces, so refilling a
    // row leaves no old boxes behind.
    m_commands->setCellWidget(row, CChecked, watch(checkBox(entry.checked), &QCheckBox::toggled));
    m_commands->setItem(row, CName, new QTableWidgetItem(entry.name));
    m_commands->setItem(row, CContent, new QTableWidgetItem(entry.content));
    m_commands->setCellWidget(row, CMode,
                              watch(modeBox(entry.mode), &QComboBox::currentIndexChanged));
    m_commands->setCellWidget(row, CLineEnd,
                              watch(lineEndBox(entry.lineEnd), &QComboBox::currentIndexChanged));
    m_commands->setCellWidget(row, CChecksum,
                              watch(checksumBox(entry.checksum), &QComboBox::currentIndexChanged));
    m_commands->setCellWidget(row, CDelay, watch(delayBox(entry.delayMs), &QSpinBox::valueChanged));
    auto *send = new QPushButton(tr("发送"));
    connect(send, &QPushButton::clicked, this, [this, send] {
        // The row is looked up at the click, not captured: after row 1 is removed, the button made
        // for row 3 sits in row 2 and must send that one.
        for (int r = 0; r < m_commands->rowCount(); ++r)
            if (m_commands->cellWidget(r, CSend) == send)
                Q_EMIT sendRequested(r);
    });
    m_commands->setCellWidget(row, CSend, send);
    m_filling = wasFilling;
}

void QuickSendWindow::fillReplyRow(int row, const ReplyRule &rule) {
    const bool wasFilling = std::exchange(m_filling, true);
    const auto watch = [this](auto *w, auto signal) {
        connect(w, signal, this, [this] { edited(); });
        return w;
    };
    // Keep this in step with replyAt, which expects the same kind of widget in each column.
    m_replies->setCellWidget(row, REnabled, watch(checkBox(rule.enabled), &QCheckBox::toggled));
    m_replies->setItem(row, RMatch, new QTableWidgetItem(rule.match));
    m_replies->setCellWidget(row, RMatchMode,
                             watch(modeBox(rule.matchMode), &QComboBox::currentIndexChanged));
    m_replies->setItem(row, RReply, new QTableWidgetItem(rule.reply));
    m_replies->setCellWidget(row, RReplyMode,
                             watch(modeBox(rule.replyMode), &QComboBox::currentIndexChanged));
    m_replies->setCellWidget(row, RLineEnd,
                             watch(lineEndBox(rule.lineEnd), &QComboBox::currentIndexChanged));
    m_replies->setCellWidget(row, RChecksum,
                             watch(checksumBox(rule.checksum), &QComboBox::currentIndexChanged));
    m_replies->setCellWidget(row, RDelay, watch(delayBox(rule.delayMs), &QSpinBox::valueChanged));
    m_filling = wasFilling;
}

// The reverse of fillCommandRow: each column is read from the widget or item placed there, and the
// combo boxes give back the stored enum values.
CommandEntry QuickSendWindow::commandAt(int row) const {
    CommandEntry e;
    e.checked = cell<QCheckBox>(m_commands, row, CChecked)->isChecked();
    e.name = itemText(m_commands, row, CName);
    e.content = itemText(m_commands, row, CContent);
    e.mode = ContentMode(cell<QComboBox>(m_commands, row, CMode)->currentData().toInt());
    e.lineEnd = LineEnd(cell<QComboBox>(m_commands, row, CLineEnd)->currentData().toInt());
    e.checksum = ChecksumKind(cell<QComboBox>(m_commands, row, CChecksum)->currentData().toInt());
    e.delayMs = cell<QSpinBox>(m_commands, row, CDelay)->value();
    return e;
}

ReplyRule QuickSendWindow::replyAt(int row) const {
    ReplyRule r;
    r.enabled = cell<QCheckBox>(m_replies, row, REnabled)->isChecked();
    r.match = itemText(m_replies, row, RMatch);
    r.matchMode = ContentMode(cell<QComboBox>(m_replies, row, RMatchMode)->currentData().toInt());
    r.reply = itemText(m_replies, row, RReply);
    r.replyMode = ContentMode(cell<QComboBox>(m_replies, row, RReplyMode)->currentData().toInt());
    r.lineEnd = LineEnd(cell<QComboBox>(m_replies, row, RLineEnd)->currentData().toInt());
    r.checksum = ChecksumKind(cell<QComboBox>(m_replies, row, RChecksum)->currentData().toInt());
    r.delayMs = cell<QSpinBox>(m_replies, row, RDelay)->value();
    return r;
}

// Replaces the contents of both tables without emitting bookEdited; a caller that means it as an
// edit must report it, as moveCommand does.
void QuickSendWindow::setBook(const CommandBook &book) {
    const bool wasFilling = std::exchange(m_filling, true);
    // Surplus rows are dropped and missing ones added empty; the loop then refills them all, the
    // kept ones included.
    m_commands->setRowCount(int(book.commands.size()));
    for (int row = 0; row < book.commands.size(); ++row)
        fillCommandRow(row, book.commands[row]);
    m_replies->setRowCount(int(book.replies.size()));
    for (int row = 0; row < book.replies.size(); ++row)
        fillReplyRow(row, book.replies[row]);
    m_filling = wasFilling;
    // The refilled items are new and carry no marks, so they are worked out again.
    markUnparsable();
}

CommandBook QuickSendWindow::book() const {
    CommandBook book;
    for (int row = 0; row < m_commands->rowCount(); ++row)
        book.commands.append(commandAt(row));
    for (int row = 0; row < m_replies->rowCount(); ++row)
        book.replies.append(replyAt(row));
    return book;
}

void QuickSendWindow::setRepliesEnabled(bool on) {
    // If this changes the box, toggled fires and repliesEnabledChanged goes out, just as for a
    // click.
    m_repliesOn->setChecked(on);
}

bool QuickSendWindow::repliesEnabled() const {
    return m_repliesOn->isChecked();
}

void QuickSendWindow::setSequenceRunning(bool running) {
    // Run and stop are enabled in opposition, so one of them is available at a time.
    m_runSequence->setEnabled(!running);
    m_stop->setEnabled(running);
}

void QuickSendWindow::moveCommand(int by) {
    const int row = m_commands->currentRow();
    const int to = row + by;
    // The row needs its own test: with no current row, moving down gives -1 + 1 = 0, which would
    // pass as a target. At either end of the list the move does nothing.
    if (row < 0 || to < 0 || to >= m_commands->rowCount())
        return;
    // A row is partly cell widgets, which the table cannot swap, so the entries are swapped in a
    // copy of the book and the tables refilled from it.
    CommandBook b = book();
    b.commands.swapItemsAt(row, to);
    setBook(b);
    // The selection follows the entry, so pressing the button again moves the same one further.
    m_commands->selectRow(to);
    edited();
}

// Content that would not go out whole is marked where it is typed.
void QuickSendWindow::markUnparsable() {
    // Setting a background or tooltip emits itemChanged; without the guard that would enter
    // edited() and come back here.
    const bool wasFilling = std::exchange(m_filling, true);
    const auto mark = [](QTableWidgetItem *item, bool bad) {
        if (!item)
            return;
        // The default brush and an empty tooltip take away the mark once the content parses again.
        item->setBackground(bad ? QBrush(QColor(0xFF, 0xC0, 0xC0)) : QBrush());
        item->setToolTip(bad ? QuickSendWindow::tr("十六进制内容无法完整解析，不会发送")
                             : QString());
    };
    for (int row = 0; row < m_commands->rowCount(); ++row) {
        const CommandEntry e = commandAt(row);
        mark(m_commands->item(row, CContent),
             !contentBytes(e.mode, e.content, e.lineEnd, e.checksum, TextEncoding::Utf8));
    }
    for (int row = 0; row < m_replies->rowCount(); ++row) {
        const ReplyRule r = replyAt(row);
        // The pattern and the reply of a rule are checked separately, so just the cell at fault is
        // coloured.
        mark(m_replies->item(row, RMatch), !matchBytes(r, TextEncoding::Utf8));
        mark(m_replies->item(row, RReply),
             !contentBytes(r.replyMode, r.reply, r.lineEnd, r.checksum, TextEncoding::Utf8));
    }
    m_filling = wasFilling;
}

void QuickSendWindow::edited() {
    // Changes made by the code stop here, so filling a table of 20 rows does not cause a save for
    // each cell.
    if (m_filling)
        return;
    // The marks are updated before the signal, so a listener finds the window already consistent
    // when it calls book().
    markUnparsable();
    Q_EMIT bookEdited();
}
