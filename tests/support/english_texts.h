#pragma once
// Finds Chinese in what a window shows: the texts, tool tips, placeholders and titles of a widget and
// of every widget in it, the items of its combo boxes and lists, the actions of its menus and the
// tabs of its tab widgets. Used with the English translation installed: each finding is a text that
// an English user would see in Chinese.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QTabWidget>
#include <QTextEdit>
#include <QTranslator>
#include <QWidget>

namespace EnglishTexts {

inline bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han.match(text).hasMatch();
}

// "where: text" for every text with Chinese in the widget and its children. Texts that the window
// shows from elsewhere (the user's subtitles, a service's replies) are left out by `except`.
inline QStringList chineseTexts(const QWidget *window, const QStringList &except = {})
{
    QStringList found;
    auto note = [&](const QObject *owner, const char *what, const QString &text) {
        if (!hasChinese(text))
            return;
        for (const QString &allowed : except)
            if (text.contains(allowed))
                return;
        found << QStringLiteral("%1 %2 %3: %4")
                     .arg(QString::fromLatin1(owner->metaObject()->className()), owner->objectName(),
                          QString::fromLatin1(what), text);
    };
    QList<const QWidget *> widgets{window};
    for (const QWidget *child : window->findChildren<QWidget *>())
        widgets << child;
    for (const QWidget *w : std::as_const(widgets)) {
        if (w->isWindow())
            note(w, "title", w->windowTitle());
        note(w, "tool tip", w->toolTip());
        if (auto *label = qobject_cast<const QLabel *>(w))
            note(w, "text", label->text());
        if (auto *button = qobject_cast<const QAbstractButton *>(w))
            note(w, "text", button->text());
        if (auto *group = qobject_cast<const QGroupBox *>(w))
            note(w, "title", group->title());
        if (auto *line = qobject_cast<const QLineEdit *>(w))
            note(w, "placeholder", line->placeholderText());
        if (auto *edit = qobject_cast<const QTextEdit *>(w))
            note(w, "placeholder", edit->placeholderText());
        if (auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                note(w, "item", combo->itemText(i));
        if (auto *tabs = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                note(w, "tab", tabs->tabText(i));
        for (const QAction *action : w->actions())
            note(w, "action", action->text());
    }
    return found;
}

// The English translation of the application, installed while it lives.
class Installed
{
public:
    Installed()
    {
        m_loaded = m_translator.load(QStringLiteral(":/new/i18n/Translation_en.qm"))
                   && QCoreApplication::installTranslator(&m_translator);
    }
    ~Installed() { QCoreApplication::removeTranslator(&m_translator); }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

} // namespace EnglishTexts
