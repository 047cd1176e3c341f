/*
 * Shows a grey, centred label on an otherwise empty page and remembers the last tab number it was
 * given, without changing what is displayed.
 */
#include "app/placeholder_pages.h"

#include <QVBoxLayout>

namespace {
void centre(QWidget *page, QLabel *label)
{
    auto *layout = new QVBoxLayout(page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(label);
}
} // namespace

AccountPlaceholder::AccountPlaceholder(QWidget *parent) : QWidget(parent)
{
    m_label.setText(tr("用户"));
    centre(this, &m_label);
}

void AccountPlaceholder::setCurrentTab(int tab)
{
    m_tab = tab;
}
