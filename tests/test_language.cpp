/*
 * Checks that toolkit::msgBox labels its standard buttons in Chinese after
 * app::installTranslations, even when the default locale is English. For each flag value, a
 * zero-delay timer finds the shown message box, records its button captions and closes it; both
 * lists are sorted, so button order is not compared.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <app/Startup.h>
#include <gtest/gtest.h>
#include <toolkit/MessageBox.h>

// The message boxes' standard buttons speak Chinese like every window, whatever the locale.
TEST(Language, MessageBoxButtonsReadChinese)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app::installTranslations();

    struct Case {
        int flags;
        QStringList captions;
    };
    const Case cases[] = {
        {0, {QStringLiteral("确定")}},
        {1, {QStringLiteral("确定"), QStringLiteral("取消")}},
        {4, {QStringLiteral("是(&Y)"), QStringLiteral("否(&N)")}},
    };
    for (const Case& c : cases) {
        QStringList seen;
        // The timer fires inside the box's modal loop: msgBox returns only after done(0) closes
        // the box.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && qobject_cast<QMessageBox*>(w))
                    box = static_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr) << "no message box is shown";
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            box->done(0);
        });
        toolkit::msgBox(QStringLiteral("提示"), c.flags);
        seen.sort();
        QStringList expected = c.captions;
        expected.sort();
        EXPECT_EQ(seen.join(u'|').toStdString(), expected.join(u'|').toStdString()) << "flags " << c.flags;
    }
}
