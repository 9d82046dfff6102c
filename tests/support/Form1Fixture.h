/*
 * Base fixture for tests that drive Form1. Each test's SetUp clears the window registry, registers
 * Form1 built with the subclass's accountCheck, registers plain Window objects as Form2 and Form3,
 * then shows Form1 and waits until it is active. The helpers look controls up by object name
 * inside form1 only, so they depend on open having run. boxes and ends are members, so their hooks
 * stay in place for the whole test, including SetUp and TearDown.
 */
#pragma once
#include "Harness.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <toolkit/Window.h>
#include <toolkit/Windows.h>
#include <windows/Form1.h>

namespace testing_support {

// Form1 shown and active over stand-in Form2 and Form3 windows, with boxes and
// the end of the program recorded.
class Form1Fixture : public ::testing::Test {
protected:
    // The account check handed to Form1.
    virtual windows::Form1::AccountCheck accountCheck() = 0;

    void SetUp() override { open(); }
    void TearDown() override { toolkit::resetWindows(); }

    void open()
    {
        toolkit::resetWindows();
        // The factory runs inside show below, after construction, so the call to the pure virtual
        // accountCheck reaches the subclass's override.
        toolkit::registerWindow(QStringLiteral("Form1"), [this] { return new windows::Form1(accountCheck()); });
        for (const QString& name : {QStringLiteral("Form2"), QStringLiteral("Form3")})
            toolkit::registerWindow(name, [name] { return new toolkit::Window(name); });
        form1 = toolkit::show(QStringLiteral("Form1"));
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    }

    template <class T = QWidget>
    T* control(const char* name) const { return testing_support::control<T>(form1, name); }

    void click(const char* button) { testing_support::click(form1, button); }
    // Presses Return with the entry itself as the receiver.
    void enter(const char* entry) { QTest::keyClick(control(entry), Qt::Key_Return); }

    void type(const char* entry, const QString& text) { typeKeys(control(entry), text); }

    bool visible(const char* name) const { return control(name)->isVisible(); }

    MessageBoxes boxes;
    EndProgram ends;
    toolkit::Window* form1 = nullptr;
};

} // namespace testing_support
