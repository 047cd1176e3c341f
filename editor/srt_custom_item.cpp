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

QString border(const QString &name, const QString &colour)
{
    return QStringLiteral("#%1{\nborder: 1px solid %2;\nborder-radius:3px;\n}").arg(name, colour);
}
const QString kGreen = QStringLiteral("rgb(0, 85, 0)");
const QString kRed = QStringLiteral("red");
} // namespace

SRTCustomItem::SRTCustomItem(My_video_subORC *task, QString uuid, SubtitleRowState *state)
    : m_uuid(std::move(uuid)), m_task(task)
{
    ui.setupUi(this);
    const My_sub_ok *block = findSubOkByUuid(task, m_uuid);
    if (!block)
        return;
    if (!state) {
        const QString language = task->translation_languages.value(0);
        state = new SubtitleRowState(task, m_uuid, language, this);
    }
    m_state = state;

    ui.lineEdit->setText(state->refusedIn.isNull() ? timeText(block->intime) : state->refusedIn);
    ui.lineEdit_2->setText(state->refusedOut.isNull() ? timeText(block->outtime) : state->refusedOut);
    if (!state->refusedIn.isNull())
        ui.lineEdit->setStyleSheet(border(QStringLiteral("lineEdit"), kRed));
    if (!state->refusedOut.isNull())
        ui.lineEdit_2->setStyleSheet(border(QStringLiteral("lineEdit_2"), kRed));
    ui.textEdit->setDocument(state->textDocument());
    updateTextBorder();

    auto *validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:,]+$")), this);
    ui.lineEdit->setValidator(validator);
    ui.lineEdit_2->setValidator(validator);
    refreshIndex();
    if (state->translationDocument())
        ui.textEdit_2->setDocument(state->translationDocument());

    connect(ui.lineEdit, &QLineEdit::editingFinished, this, [this] { writeTime(true); });
    connect(ui.lineEdit_2, &QLineEdit::editingFinished, this, [this] { writeTime(false); });
    connect(ui.textEdit, &QTextEdit::textChanged, this, &SRTCustomItem::updateTextBorder);
    connect(ui.seektoolButton, &QPushButton::clicked, this, &SRTCustomItem::seek);
    connect(ui.addpushButton, &QPushButton::clicked, this, [this] { emit add_obj(m_uuid); });
    connect(ui.delpushButton, &QPushButton::clicked, this, [this] { emit del_obj(m_uuid); });
    initContextMenus();

    ui.textEdit_2->setVisible(task->isShowTranslation);
    ui.label->setVisible(task->isShowTranslation);
}

SRTCustomItem::~SRTCustomItem()
{
    // The documents belong to the state; the editors must not keep them.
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

void SRTCustomItem::writeTime(bool in)
{
    QLineEdit *field = in ? ui.lineEdit : ui.lineEdit_2;
    const QString name = field->objectName();
    const QString text = field->text();
    SRTQTime time;
    bool accepted = !text.isEmpty() && time.setSRTTime(text);
    My_sub_ok *block = findSubOkByUuid(m_task, m_uuid);
    const qint64 ms = accepted ? time.toMsecs() : 0;
    // A block must not end before it starts.
    if (accepted && block && (in ? ms > block->outtime : ms < block->intime))
        accepted = false;
    if (accepted) {
        field->setStyleSheet(border(name, kGreen));
        if (block)
            (in ? block->intime : block->outtime) = ms;
        if (m_state)
            (in ? m_state->refusedIn : m_state->refusedOut) = QString();
        return;
    }
    qDebug() << "erro";
    QToolTip::showText(field->mapToGlobal(QPoint(100, 0)), QStringLiteral("error format '00:00:00,000'"));
    field->setStyleSheet(border(name, kRed));
    if (m_state)
        (in ? m_state->refusedIn : m_state->refusedOut) = text;
}

void SRTCustomItem::updateTextBorder()
{
    const bool empty = ui.textEdit->document()->isEmpty();
    ui.textEdit->setStyleSheet(border(QStringLiteral("textEdit"), empty ? kRed : kGreen));
}

void SRTCustomItem::seek()
{
    if (const My_sub_ok *block = findSubOkByUuid(m_task, m_uuid))
        emit setVideoPosition(qint64(block->intime + (block->outtime - block->intime) * 0.5));
}

void SRTCustomItem::showMenu(QWidget *owner, QMenu *menu, const QPoint &pos)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(owner->mapToGlobal(pos));
}

void SRTCustomItem::initContextMenus()
{
    for (QLineEdit *field : {ui.lineEdit, ui.lineEdit_2}) {
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint &pos) {
            QMenu *menu = field->createStandardContextMenu();
            connect(menu->addAction(QStringLiteral("插入当前时间点")), &QAction::triggered, this,
                    [this, field] { insertCurrentPosition(field); });
            showMenu(field, menu, pos);
        });
    }
    ui.textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.textEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu *menu = ui.textEdit->createStandardContextMenu(pos);
        connect(menu->addAction(QStringLiteral("识别当前时间内容")), &QAction::triggered, this,
                &SRTCustomItem::insertRecognisedText);
        showMenu(ui.textEdit, menu, pos);
    });
}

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
    m_editor->grabFrameAndRecognize(m_state, [cursor](const VideoQtWidgets::Recognition &result) {
        if (!result.ok || cursor.isNull())
            return;
        QTextCursor at = cursor;
        at.insertText(result.text);
    });
}
