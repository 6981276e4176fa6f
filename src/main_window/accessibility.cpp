// SPDX-License-Identifier: MIT
#include "accessibility.h"

#include "frmmain.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The texts the form shows, as its labels name them, in their order.
QString shownTexts(const QAccessibleInterface *form)
{
    QStringList texts;
    for (int i = 0; i < form->childCount(); ++i) {
        const QAccessibleInterface *child = form->child(i);
        if (child && child->role() == QAccessible::StaticText)
            texts.append(child->text(QAccessible::Name));
    }
    return texts.join(u' ');
}

// A top-level QWidget is a filler to screen readers; this one is the application's window. Its
// description is what it shows, which Orca reads after the title when the window becomes active.
class FormAccessible final : public QAccessibleWidget
{
public:
    explicit FormAccessible(QWidget *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Description ? shownTexts(this) : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *formFactory(const QString &, QObject *object)
{
    if (auto *form = qobject_cast<frmMain *>(object))
        return new FormAccessible(form);
    return nullptr;
}

// Shown after each refresh so that screen readers read the texts aloud: Qt 6.4 has no
// announcements, and Orca speaks a notification that shows, wherever the focus is. It is not
// among the form's children, so reading the window finds the texts once, in the labels.
class RefreshNotification final : public QAccessibleObject
{
public:
    RefreshNotification(QObject *holder, QWidget *form)
        : QAccessibleObject(holder)
        , m_form(form)
    {
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_form); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

    QString text(QAccessible::Text t) const override
    {
        const QAccessibleInterface *form = parent();
        return t == QAccessible::Name && form ? shownTexts(form) : QString();
    }

private:
    QWidget *m_form;
};

} // namespace

void Accessibility::install(frmMain *form)
{
    QAccessible::installFactory(formFactory);

    // The notification's lifetime: Qt deletes a registered interface with its object.
    auto *holder = new QObject(form);
    auto *notification = new RefreshNotification(holder, form);
    QAccessible::registerAccessibleInterface(notification);

    QObject::connect(form, &frmMain::refreshed, holder, [form, notification] {
        // The description changed with the texts; Orca does not speak that of an unfocused window.
        QAccessibleEvent described(form, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
        QAccessibleEvent shown(notification, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    });
}
