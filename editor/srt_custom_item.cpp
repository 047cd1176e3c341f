/*
 * Runs one row of the subtitle list, which can be bound to one block after another. bind finds the
 * block by its uuid and fills the fields, taking the text and translation documents from the row
 * state. Typed text goes straight into those documents, while times pass through writeTime, which
 * checks them before they reach the block. The block is looked up again by uuid for each use
 * instead of being kept as a pointer, so a removed block is simply not found. Times that were
 * refused live in the state and so survive rebinding.
 */
#include "editor/srt_custom_item.h"

#include <QDebug>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include "editor/video_qt_widgets.h"
#include "job/my_video_suborc.h"
#include "model/srt_time.h"

namespace {
const QString kTimeFormat = QStringLiteral("hh:mm:ss,zzz");

QString timeText(qint64 ms)
{
    return SRTQTime(ms).toString(kTimeFormat);
}

// The #name selector limits the border to the field itself; without it the style would also reach
// the field's child widgets.
QString border(const QString &name, const QString &colour)
{
    return QStringLiteral("#%1{\nborder: 1px solid %2;\nborder-radius:3px;\n}").arg(name, colour);
}
const QString kGreen = QStringLiteral("rgb(0, 85, 0)");
const QString kRed = QStringLiteral("red");
} // namespace

SRTCustomItem::SRTCustomItem(My_video_subORC *task, QString uuid, SubtitleRowState *state)
{
    ui.setupUi(this);
    // What the editors show while the row is bound to no block. The tab stop of the form lives in
    // the editor's document: it is given to each document the editor shows.
    m_translationTabStop = ui.textEdit_2->tabStopDistance();
    m_ownText = new QTextDocument(this);
    m_ownTranslation = new QTextDocument(this);
    ui.textEdit->setDocument(m_ownText);
    ui.textEdit_2->setDocument(m_ownTranslation);
    ui.textEdit_2->setTabStopDistance(m_translationTabStop);
    // Limits only the characters, so 99,: passes here; format and order are checked in writeTime.
    auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:,]+$")), this);
    ui.lineEdit->setValidator(validator);
    ui.lineEdit_2->setValidator(validator);
    connect(ui.lineEdit, &QLineEdit::editingFinished, this, [this] { writeTime(true); });
    connect(ui.lineEdit_2, &QLineEdit::editingFinished, this, [this] { writeTime(false); });
    connect(ui.textEdit, &QTextEdit::textChanged, this, &SRTCustomItem::updateTextBorder);
    connect(ui.seektoolButton, &QPushButton::clicked, this, &SRTCustomItem::seek);
    // m_uuid is read at the click, not at the connect, so these connections stay right when the
    // row is bound to another block.
    connect(ui.addpushButton, &QPushButton::clicked, this, [this] { emit add_obj(m_uuid); });
    connect(ui.delpushButton, &QPushButton::clicked, this, [this] { emit del_obj(m_uuid); });
    initContextMenus();
    // Without a state from the caller the row makes its own, as its child, for the first
    // translation language. This is skipped when the block does not exist, as bind would not use
    // it.
    if (!state && findSubOkByUuid(task, uuid))
        state = new SubtitleRowState(task, uuid, task->translation_languages.value(0), this);
    bind(task, std::move(uuid), state);
}

void SRTCustomItem::bind(My_video_subORC *task, QString uuid, SubtitleRowState *state)
{
    m_task = task;
    m_uuid = std::move(uuid);
    const My_sub_ok *block = findSubOkByUuid(task, m_uuid);
    // m_state is set only when both the block and a state exist; the rest of the class tests it to
    // see whether the row is bound.
    m_state = block ? state : nullptr;
    if (!m_state) {
        unbind();
        return;
    }
    // Texts first: filling the fields writes nothing back.
    ui.lineEdit->setText(state->refusedIn.isNull() ? timeText(block->intime) : state->refusedIn);
    ui.lineEdit_2->setText(state->refusedOut.isNull() ? timeText(block->outtime) : state->refusedOut);
    setBorder(ui.lineEdit, state->refusedIn.isNull() ? kGreen : kRed);
    setBorder(ui.lineEdit_2, state->refusedOut.isNull() ? kGreen : kRed);
    ui.textEdit->setDocument(state->textDocument());
    updateTextBorder();
    refreshIndex();
    // With no translation document the editor falls back to the row's own one, so it does not keep
    // showing the previous block's translation.
    ui.textEdit_2->setDocument(state->translationDocument() ? state->translationDocument() : m_ownTranslation);
    ui.textEdit_2->setTabStopDistance(m_translationTabStop);
    ui.textEdit_2->setVisible(task->isShowTranslation);
    ui.label->setVisible(task->isShowTranslation);
}

// Puts the row's own documents back, so that the editors no longer refer to those of a state that
// may go away.
void SRTCustomItem::unbind()
{
    m_state = nullptr;
    ui.textEdit->setDocument(m_ownText);
    ui.textEdit_2->setDocument(m_ownTranslation);
    ui.lineEdit->clear();
    ui.lineEdit_2->clear();
    ui.index_label->setText(QStringLiteral("0"));
}

SRTCustomItem::~SRTCustomItem()
{
    // The documents belong to the states; the editors let go of them first.
    ui.textEdit->setDocument(m_ownText);
    ui.textEdit_2->setDocument(m_ownTranslation);
    m_task = nullptr;
    m_editor = nullptr;
    m_uuid.clear();
}

void SRTCustomItem::setVideoWidget(VideoQtWidgets *editor)
{
    m_editor = editor;
}

void SRTCustomItem::refreshIndex()
{
    ui.index_label->setText(QString::number(indexOfSubOkByUuid(m_task, m_uuid)));
}

// Checks the start (in) or end time typed by the user and stores it in the block, or marks the
// field red and keeps the text as refused. For a block from 2000 to 5000 ms, a start of
// 00:00:06,000 is refused, while 00:00:05,000 is accepted and gives a block of zero length.
void SRTCustomItem::writeTime(bool in)
{
    QLineEdit *field = in ? ui.lineEdit : ui.lineEdit_2;
    const QString text = field->text();
    SRTQTime time;
    bool accepted = !text.isEmpty() && time.setSRTTime(text);
    My_sub_ok *block = findSubOkByUuid(m_task, m_uuid);
    const qint64 ms = accepted ? time.toMsecs() : 0;
    // A block must not end before it starts.
    if (accepted && block && (in ? ms > block->outtime : ms < block->intime))
        accepted = false;
    if (accepted) {
        setBorder(field, kGreen);
        // Editing can finish without a new value, for instance by pressing Return; the task is
        // marked as changed only when the time differs.
        if (block && (in ? block->intime : block->outtime) != ms) {
            (in ? block->intime : block->outtime) = ms;
            m_task->markChanged();
        }
        // Drops an earlier refusal, so the next bind shows the block's time again.
        if (m_state)
            (in ? m_state->refusedIn : m_state->refusedOut) = QString();
        return;
    }
    qDebug() << "erro";
    QToolTip::showText(field->mapToGlobal(QPoint(100, 0)), QStringLiteral("error format '00:00:00,000'"));
    setBorder(field, kRed);
    // The block keeps its last accepted time; only the state remembers the rejected text.
    if (m_state)
        (in ? m_state->refusedIn : m_state->refusedOut) = text;
}

void SRTCustomItem::setBorder(QWidget *field, const QString &colour)
{
    // Only a changed style sheet is set: setting one polishes the widget again.
    const QString sheet = border(field->objectName(), colour);
    if (field->styleSheet() != sheet)
        field->setStyleSheet(sheet);
}

void SRTCustomItem::updateTextBorder()
{
    setBorder(ui.textEdit, ui.textEdit->document()->isEmpty() ? kRed : kGreen);
}

void SRTCustomItem::seek()
{
    // Aims at the middle of the block, where its subtitle should be on screen: 2000 to 5000 ms
    // gives 3500. A block that is gone emits nothing.
    if (const My_sub_ok *block = findSubOkByUuid(m_task, m_uuid))
        emit setVideoPosition(qint64(block->intime + (block->outtime - block->intime) * 0.5));
}

void SRTCustomItem::showMenu(QWidget *owner, QMenu *menu, const QPoint &pos)
{
    // The caller owns a standard context menu, and popup returns while it is still open, so the
    // menu has to delete itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(owner->mapToGlobal(pos));
}

void SRTCustomItem::initContextMenus()
{
    for (QLineEdit *field : {ui.lineEdit, ui.lineEdit_2}) {
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint &pos) {
            QMenu *menu = field->createStandardContextMenu();
            connect(menu->addAction(tr("插入当前时间点")), &QAction::triggered, this,
                    [this, field] { insertCurrentPosition(field); });
            showMenu(field, menu, pos);
        });
    }
    ui.textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.textEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = ui.textEdit->createStandardContextMenu(pos);
        connect(menu->addAction(tr("识别当前时间内容")), &QAction::triggered, this,
                &SRTCustomItem::insertRecognisedText);
        showMenu(ui.textEdit, menu, pos);
    });
}

// Takes the player's position while the editor is visible and remembers it in the state; otherwise
// it uses the position remembered last. setText does not emit editingFinished, so the block
// changes only once editing of the field finishes and writeTime accepts the time.
void SRTCustomItem::insertCurrentPosition(QLineEdit *field)
{
    if (!m_state)
        return;
    if (m_editor && m_editor->isVisible())
        m_state->lastPosition = m_editor->playerPosition();
    field->setText(timeText(m_state->lastPosition));
}

void SRTCustomItem::insertRecognisedText()
{
    if (!m_editor || !m_editor->isVisible() || !m_state)
        return;
    // The text goes where the cursor was when the user asked, into the row's document, even when
    // the row has scrolled out of view meanwhile.
    const QTextCursor cursor = ui.textEdit->textCursor();
    // The callback captures the cursor and not the row, so the row may be rebound or destroyed
    // before the result comes. The cursor moves along with edits made to its document meanwhile,
    // and becomes null if the document is deleted, which is why it is tested.
    m_editor->grabFrameAndRecognize(m_state, [cursor](const VideoQtWidgets::Recognition &result) {
        if (!result.ok || cursor.isNull())
            return;
        // The captured cursor is const inside the lambda, so a copy does the inserting; text
        // selected at the time of the request is replaced.
        QTextCursor at = cursor;
        at.insertText(result.text);
    });
}
