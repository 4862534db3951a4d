/*
 * Shows the highlight rules as table rows and reads them back from the cells; no separate list is
 * kept here. addRow() builds a row, rules() depends on exactly the cells it makes, and user edits
 * end in rulesEdited. A flag keeps that signal back while a row is being filled.
 */
#include "window/HighlightWindow.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
enum Column { On, Mode, Pattern, Colour, kColumns };

// The colour under UserRole is what rules() reads; background and name are for the eye. It is set
// first, so a listener reached by the first itemChanged already reads the new colour.
void showColour(QTableWidgetItem *item, const QColor &color) {
    item->setData(Qt::UserRole, color);
    item->setBackground(color);
    item->setText(color.name());
}
} // namespace

HighlightWindow::HighlightWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_table(new QTableWidget(0, kColumns, this))
    , m_add(new QPushButton(tr("添加(&A)"), this))
    , m_remove(new QPushButton(tr("删除(&R)"), this)) {
    setObjectName(u"highlightWindow"_s);
    setWindowTitle(tr("Kelvora 高亮规则"));
    m_table->setObjectName(u"highlightTable"_s);
    m_table->setHorizontalHeaderLabels({tr("启用"), tr("类型"), tr("内容"), tr("颜色")});
    m_table->horizontalHeader()->setSectionResizeMode(Pattern, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_add->setObjectName(u"addHighlight"_s);
    m_remove->setObjectName(u"removeHighlight"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(520, 360);

    // addRow() fills the row silently, so the signal is sent by hand, after the new pattern cell
    // is opened for typing.
    connect(m_add, &QPushButton::clicked, this, [this] {
        addRow({u""_s, false, QColor(0xff, 0xe0, 0x66), true});
        m_table->setCurrentCell(m_table->rowCount() - 1, Pattern);
        m_table->editItem(m_table->item(m_table->rowCount() - 1, Pattern));
        Q_EMIT rulesEdited();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no cell is current.
        if (m_table->currentRow() < 0)
            return;
        m_table->removeRow(m_table->currentRow());
        updateButtons();
        Q_EMIT rulesEdited();
    });
    connect(m_table, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            Q_EMIT rulesEdited();
    });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != Colour)
            return;
        QTableWidgetItem *item = m_table->item(row, Colour);
        const QColor chosen =
            QColorDialog::getColor(item->data(Qt::UserRole).value<QColor>(), this, tr("颜色"));
        // A cancelled dialog returns an invalid colour, and the old one stays.
        if (chosen.isValid())
            showColour(item, chosen); // itemChanged says it
    });
    updateButtons();
}

// m_filling covers the time when the row lacks cells: a listener calling rules() then would reach
// a null item.
void HighlightWindow::addRow(const HighlightRule &rule) {
    m_filling = true;
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto *on = new QTableWidgetItem;
    on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    on->setCheckState(rule.enabled ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, On, on);
    auto *mode = new QComboBox;
    mode->addItems({tr("文本"), tr("十六进制")});
    mode->setCurrentIndex(rule.hex ? 1 : 0);
    // A cell widget's change does not pass through itemChanged, so it needs its own connection.
    // Made after setCurrentIndex(), it stays quiet about the initial choice.
    connect(mode, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT rulesEdited(); });
    m_table->setCellWidget(row, Mode, mode);
    m_table->setItem(row, Pattern, new QTableWidgetItem(rule.pattern));
    auto *colour = new QTableWidgetItem;
    colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    showColour(colour, rule.color);
    m_table->setItem(row, Colour, colour);
    m_filling = false;
    updateButtons();
}

void HighlightWindow::setRules(const QList<HighlightRule> &rules) {
    // Old rows go first, so the call replaces the table instead of adding to it.
    m_table->setRowCount(0);
    for (const HighlightRule &r : rules)
        addRow(r);
}

QList<HighlightRule> HighlightWindow::rules() const {
    QList<HighlightRule> out;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        HighlightRule r;
        r.enabled = m_table->item(row, On)->checkState() == Qt::Checked;
        // The cast relies on addRow() having put a QComboBox here; index 1 is the hex entry.
        r.hex = static_cast<QComboBox *>(m_table->cellWidget(row, Mode))->currentIndex() == 1;
        r.pattern = m_table->item(row, Pattern)->text();
        r.color = m_table->item(row, Colour)->data(Qt::UserRole).value<QColor>();
        out.append(r);
    }
    return out;
}

void HighlightWindow::updateButtons() {
    // At kMaxRules rows no more can be added, which matches the cut made in
    // HighlightActions::useRules().
    m_add->setEnabled(m_table->rowCount() < HighlightRules::kMaxRules);
    m_remove->setEnabled(m_table->rowCount() > 0);
}
