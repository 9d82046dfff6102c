#include "commands.h"

#include <QTextStream>
#include <app/Account.h>
#include <app/Paths.h>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace admin {

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

termios g_savedTerminal;

void restoreTerminalAndQuit(int signal)
{
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    _exit(128 + signal);
}

// One line from standard input; with echo off when it is a terminal.
std::optional<QString> readLine(bool hidden)
{
    termios quiet{};
    if (hidden) {
        tcgetattr(STDIN_FILENO, &g_savedTerminal);
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::signal(SIGINT, restoreTerminalAndQuit);
        std::signal(SIGTERM, restoreTerminalAndQuit);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (hidden) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        err() << "\n";
        err().flush();
    }
    if (!got)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromLocal8Bit(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

std::optional<QString> readPassword()
{
    if (!isatty(STDIN_FILENO))
        return readLine(false);
    err() << "Password: ";
    err().flush();
    const auto first = readLine(true);
    if (!first)
        return std::nullopt;
    err() << "Password again: ";
    err().flush();
    const auto second = readLine(true);
    if (!second || *second != *first) {
        err() << "the two passwords differ; nothing was changed\n";
        return std::nullopt;
    }
    return first;
}

int setAccount(const QString& userNumber)
{
    const auto password = readPassword();
    if (!password) {
        err() << "no password was given; nothing was changed\n";
        return 1;
    }
    const QString failure = app::Account::save(app::accountPath(), userNumber, *password);
    if (!failure.isEmpty()) {
        err() << failure << "; nothing was changed\n";
        return 1;
    }
    err() << "teacher account set in " << app::accountPath() << "\n";
    return 0;
}

int checkAccount()
{
    const app::Account account = app::Account::load(app::accountPath());
    switch (account.state()) {
    case app::Account::State::Set:
        err() << "a teacher account is set in " << app::accountPath() << "\n";
        return 0;
    case app::Account::State::Missing:
        err() << "no teacher account is set (" << app::accountPath() << " is missing)\n";
        return 1;
    case app::Account::State::Unreadable:
        break;
    }
    err() << "the teacher account setting " << app::accountPath() << " cannot be read; set it again\n";
    return 1;
}

} // namespace

int accountCommand(const QStringList& args)
{
    if (args.size() == 2 && args[0] == QLatin1String("set"))
        return setAccount(args[1]);
    if (args.size() == 1 && args[0] == QLatin1String("check"))
        return checkAccount();
    err() << "usage: quenlo-admin account set USER_NUMBER   (password from the terminal or standard input)\n"
             "       quenlo-admin account check\n";
    return 2;
}

} // namespace admin
